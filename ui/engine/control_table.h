#pragma once
// Windows and dialogs build their child controls in a loop from constant tables
// {text, id, class, style, x, y, width, height, extended style} scaled by the layout units,
// and find them again by id, as dialog items are found.

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include <QWidget>

class QFont;
class QListWidget;

namespace platform {

// Control classes by the names the tables use.
inline constexpr const char* ButtonClass = "BUTTON";
inline constexpr const char* StaticClass = "STATIC";
inline constexpr const char* EditClass = "EDIT";
inline constexpr const char* ListBoxClass = "LISTBOX";
inline constexpr const char* ComboBoxClass = "COMBOBOX";
inline constexpr const char* UpDownClass = "msctls_updown32";
inline constexpr const char* TrackbarClass = "msctls_trackbar32";

// Styles, with the values of the original window system.
enum : uint32_t {
    WS_TABSTOP = 0x00010000,
    WS_GROUP = 0x00020000,
    WS_VSCROLL = 0x00200000,
    WS_BORDER = 0x00800000,
    WS_DISABLED = 0x08000000,
    WS_VISIBLE = 0x10000000,
    WS_CHILD = 0x40000000,
    BS_PUSHBUTTON = 0x0,
    BS_DEFPUSHBUTTON = 0x1,
    BS_AUTOCHECKBOX = 0x3,
    BS_GROUPBOX = 0x7,
    BS_AUTORADIOBUTTON = 0x9,
    BS_TYPEMASK = 0xF,
    SS_LEFT = 0x0,
    SS_CENTER = 0x1,
    SS_RIGHT = 0x2,
    SS_ALIGNMASK = 0x3,
    SS_NOPREFIX = 0x80,
    ES_NUMBER = 0x2000,
    ES_READONLY = 0x0800,
    LBS_NOTIFY = 0x1,
    LBS_USETABSTOPS = 0x80,
    CBS_DROPDOWNLIST = 0x3,
    WS_EX_CLIENTEDGE = 0x200,
};

struct ControlSpec {
    const char* text;
    int id;
    const char* className;
    uint32_t style;
    int x, y, width, height;
    uint32_t exStyle = 0;
};

struct LayoutUnits {
    int x = 2;
    int y = 2;
};

// Units from a font's metrics: average character width / 4 and height / 8, rounded halves up.
LayoutUnits computeLayoutUnits(const QFont& font);
// The process-wide units, computed once by the frame.
LayoutUnits layoutUnits();
void setLayoutUnits(LayoutUnits units);

// Makes a control of a class not built in (the picture button registers "Glimbutton").
using ControlFactory = std::function<QWidget*(const ControlSpec& entry, QWidget* parent)>;
void registerControlClass(std::string_view className, ControlFactory factory);

// Creates one control at its scaled place, tagged with its id and class name.
QWidget* createControl(QWidget* parent, const ControlSpec& entry, LayoutUnits units);
void createControls(QWidget* parent, std::span<const ControlSpec> table, LayoutUnits units);

// The child (at any depth) created with that id, or nullptr.
QWidget* controlById(const QWidget* window, int id);
template <typename T>
T* controlById(const QWidget* window, int id)
{
    return qobject_cast<T*>(controlById(window, id));
}
// The id a control was created with, or -1.
int controlId(const QWidget* control);
// Its table class name ("BUTTON", "STATIC", ...), or empty.
std::string_view controlClassName(const QWidget* control);
uint32_t controlStyle(const QWidget* control);

// List box tab stops in dialog units: text after the n-th tab starts at stop n.
void setListTabStops(QListWidget* list, std::vector<int> stopsInDialogUnits);

// The up-down control: two arrows that step a value within a range and write it into their
// buddy edit field (the control created just before them).
class UpDownControl : public QWidget {
    Q_OBJECT
public:
    explicit UpDownControl(QWidget* parent);
    void setRange(int minimum, int maximum);
    int minimum() const { return minimum_; }
    int maximum() const { return maximum_; }
    void setBuddy(QWidget* buddy) { buddy_ = buddy; }
    QWidget* buddy() const { return buddy_; }
    // Steps by +1 (up) or -1 (down) from the buddy's number, clamped, and writes it back.
    void step(int direction);
signals:
    void valueStepped(int value);

private:
    int minimum_ = 0;
    int maximum_ = 100;
    QWidget* buddy_ = nullptr;
};

}  // namespace platform
