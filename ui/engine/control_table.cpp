/*
 * Builds the child widgets of a window from a table of control descriptions and finds them again
 * by number. Each entry's class name selects a factory, registered or built in, and the new widget
 * carries its id, class and style as Qt properties, which the lookup functions read back.
 * Positions and sizes are multiplied by layout units derived from a font. The order of the table
 * matters: labels, spin arrows and radio buttons are tied to their neighbours in it.
 */
#include "ui/engine/control_table.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <map>
#include <string>

namespace platform {

namespace {
// Written by createControl and read by the lookup functions. A widget made any other way lacks
// these properties and reports id -1, an empty class and style 0.
constexpr const char* IdProperty = "controlId";
constexpr const char* ClassProperty = "controlClass";
constexpr const char* StyleProperty = "controlStyle";

LayoutUnits& processUnits()
{
    static LayoutUnits units;
    return units;
}

// A static inside a function is built at first use, so classes can be registered even while other
// static objects are being initialized. std::less<> lets find() take a string_view without making
// a string.
std::map<std::string, ControlFactory, std::less<>>& factories()
{
    static std::map<std::string, ControlFactory, std::less<>> table;
    return table;
}

// Ignores the case of ASCII letters. The casts are needed because tolower is undefined for
// negative char values.
bool sameClass(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

QWidget* makeButton(const ControlSpec& entry, QWidget* parent)
{
    QString text = QString::fromLatin1(entry.text ? entry.text : "");
    // The low bits hold one type number, not separate flags, so they are masked out and compared
    // as a whole.
    switch (entry.style & BS_TYPEMASK) {
        case BS_AUTOCHECKBOX:
            return new QCheckBox(text, parent);
        case BS_GROUPBOX:
            return new QGroupBox(text, parent);
        case BS_AUTORADIOBUTTON: {
            auto* radio = new QRadioButton(text, parent);
            radio->setAutoExclusive(false);  // exclusivity comes from the WS_GROUP runs below
            return radio;
        }
        default: {
            auto* button = new QPushButton(text, parent);
            // Without this Qt could make whichever button has the focus the default, and Enter
            // would no longer go to the one marked in the table.
            button->setAutoDefault(false);
            button->setDefault((entry.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
            return button;
        }
    }
}

QWidget* makeStatic(const ControlSpec& entry, QWidget* parent)
{
    auto* label = new QLabel(QString::fromLatin1(entry.text ? entry.text : ""), parent);
    switch (entry.style & SS_ALIGNMASK) {
        case SS_CENTER:
            label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
            break;
        case SS_RIGHT:
            label->setAlignment(Qt::AlignRight | Qt::AlignTop);
            break;
        default:
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            break;
    }
    if (entry.style & WS_BORDER) label->setFrameStyle(QFrame::Box | QFrame::Plain);
    // Comes after the border, so an entry with both styles gets the sunken frame.
    if (entry.exStyle & WS_EX_CLIENTEDGE) label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QWidget* makeEdit(const ControlSpec& entry, QWidget* parent)
{
    auto* edit = new QLineEdit(QString::fromLatin1(entry.text ? entry.text : ""), parent);
    if (entry.style & ES_NUMBER)
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
    edit->setReadOnly(entry.style & ES_READONLY);
    return edit;
}

QWidget* makeListBox(const ControlSpec& entry, QWidget* parent)
{
    auto* list = new QListWidget(parent);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setVerticalScrollBarPolicy((entry.style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setUniformItemSizes(true);
    return list;
}

QWidget* makeComboBox(const ControlSpec&, QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    combo->setMaxVisibleItems(12);
    return combo;
}

QWidget* makeTrackbar(const ControlSpec&, QWidget* parent)
{
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setTickPosition(QSlider::TicksBelow);
    return slider;
}

// Paints "a\tb\tc" with each part after a tab starting at its tab stop.
class TabStopDelegate : public QStyledItemDelegate {
public:
    TabStopDelegate(std::vector<int> stops, QObject* parent) : QStyledItemDelegate(parent), stops_(std::move(stops)) {}

    // The style draws the row's background and selection without text; the parts are then painted
    // on top, each from its own x.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString text = opt.text;
        // Otherwise the style would draw the whole text, tabs included, under the parts.
        opt.text.clear();
        opt.widget->style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        const QStringList parts = text.split('\t');
        const QFontMetrics metrics(opt.font);
        const int unit = metrics.averageCharWidth();
        painter->save();
        painter->setPen(
            opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        int x = opt.rect.left() + 2;
        for (int i = 0; i < parts.size(); ++i) {
            if (i > 0) {
                // A stop counts quarters of the average character width: stop 40 at a width of 6
                // is 40 * 6 / 4 = 60 pixels. Past the last stop a part follows the one before at a
                // gap of two characters and two pixels.
                int stop = i - 1 < int(stops_.size()) ? stops_[i - 1] * unit / 4 : x - opt.rect.left() + unit * 2;
                // Never moves back: if the part before already runs past the stop, this one starts
                // right where it ended, so texts do not overlap.
                x = std::max(x, opt.rect.left() + 2 + stop);
            }
            painter->drawText(QRect(x, opt.rect.top(), opt.rect.right() - x, opt.rect.height()),
                              Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, parts[i]);
            x += metrics.horizontalAdvance(parts[i]);
        }
        painter->restore();
    }

private:
    std::vector<int> stops_;
};
}  // namespace

LayoutUnits computeLayoutUnits(const QFont& font)
{
    QFontMetrics metrics(font);
    // Rounds to the nearest whole number, halves upwards, and never below 1, so that no control
    // shrinks to nothing. A width of 6 gives (12 + 4) / 8 = 2, a height of 17 gives (34 + 8) / 16
    // = 2, and a width of 1 gives 0, raised to 1.
    auto roundHalfUp = [](int value, int divisor) { return std::max(1, (2 * value + divisor) / (2 * divisor)); };
    return {roundHalfUp(metrics.averageCharWidth(), 4), roundHalfUp(metrics.height(), 8)};
}

LayoutUnits layoutUnits() { return processUnits(); }
// Controls already created keep their geometry, which was computed from the units passed in at
// that time.
void setLayoutUnits(LayoutUnits units) { processUnits() = units; }

// Registering a name again replaces its factory. Names are matched with their exact case here,
// unlike the built-in ones.
void registerControlClass(std::string_view className, ControlFactory factory)
{
    factories()[std::string(className)] = std::move(factory);
}

QWidget* createControl(QWidget* parent, const ControlSpec& entry, LayoutUnits units)
{
    const std::string_view cls = entry.className;
    QWidget* control = nullptr;
    // Registered classes come first, so a factory can take over a built-in name. A class nobody
    // knows becomes a plain QWidget, which still has its place and can be found by id.
    if (auto found = factories().find(cls); found != factories().end())
        control = found->second(entry, parent);
    else if (sameClass(cls, ButtonClass))
        control = makeButton(entry, parent);
    else if (sameClass(cls, StaticClass))
        control = makeStatic(entry, parent);
    else if (sameClass(cls, EditClass))
        control = makeEdit(entry, parent);
    else if (sameClass(cls, ListBoxClass))
        control = makeListBox(entry, parent);
    else if (sameClass(cls, ComboBoxClass))
        control = makeComboBox(entry, parent);
    else if (sameClass(cls, UpDownClass))
        control = new UpDownControl(parent);
    else if (sameClass(cls, TrackbarClass))
        control = makeTrackbar(entry, parent);
    else
        control = new QWidget(parent);
    control->setProperty(IdProperty, entry.id);
    control->setProperty(ClassProperty, QString::fromLatin1(entry.className));
    control->setProperty(StyleProperty, uint(entry.style));
    control->setObjectName(QStringLiteral("control_%1").arg(entry.id));
    control->setGeometry(entry.x * units.x, entry.y * units.y, entry.width * units.x, entry.height * units.y);
    control->setEnabled(!(entry.style & WS_DISABLED));
    // Without WS_TABSTOP the Tab key passes the control by, though a click can still focus it.
    // Edit fields, lists and combo boxes keep Qt's own policy.
    if (!(entry.style & WS_TABSTOP) && !qobject_cast<QLineEdit*>(control) && !qobject_cast<QListWidget*>(control) &&
        !qobject_cast<QComboBox*>(control))
        control->setFocusPolicy(Qt::ClickFocus);
    // A child added to a window that is already visible would otherwise stay hidden.
    control->show();
    return control;
}

void createControls(QWidget* parent, std::span<const ControlSpec> table, LayoutUnits units)
{
    QWidget* previous = nullptr;
    QLabel* mnemonicLabel = nullptr;
    QButtonGroup* radioGroup = nullptr;
    for (const ControlSpec& entry : table) {
        QWidget* control = createControl(parent, entry, units);
        // A static text's mnemonic moves the focus to the control after it, and only then
        // does the label show the letter underlined instead of a literal '&'.
        if (mnemonicLabel) mnemonicLabel->setBuddy(control);
        // Cleared for every entry, so a mnemonic reaches only the control directly after its
        // label.
        mnemonicLabel = nullptr;
        if (auto* label = qobject_cast<QLabel*>(control);
            label && !(entry.style & SS_NOPREFIX) && label->text().contains(QLatin1Char('&')))
            mnemonicLabel = label;
        // The arrows belong to the entry just before them, which therefore has to precede them in
        // the table.
        if (auto* upDown = qobject_cast<UpDownControl*>(control); upDown && previous) upDown->setBuddy(previous);
        if (auto* radio = qobject_cast<QRadioButton*>(control)) {
            // A run of radio buttons shares one exclusive group until WS_GROUP or another kind of
            // control ends it. With A, B and C in a row and WS_GROUP on C, choosing A clears B but
            // leaves C alone.
            if (!radioGroup || (entry.style & WS_GROUP)) {
                radioGroup = new QButtonGroup(parent);
                radioGroup->setExclusive(true);
            }
            radioGroup->addButton(radio);
        } else {
            radioGroup = nullptr;
        }
        previous = control;
    }
}

// Searches nested children too and returns the first match if an id occurs twice.
QWidget* controlById(const QWidget* window, int id)
{
    if (!window) return nullptr;
    const auto children = window->findChildren<QWidget*>();
    // The validity check matters for id 0: a missing property also converts to 0, so any
    // unnumbered inner widget would match.
    for (QWidget* child : children)
        if (child->property(IdProperty).isValid() && child->property(IdProperty).toInt() == id) return child;
    return nullptr;
}

int controlId(const QWidget* control)
{
    QVariant id = control ? control->property(IdProperty) : QVariant();
    return id.isValid() ? id.toInt() : -1;
}

std::string_view controlClassName(const QWidget* control)
{
    // The returned view points into this string, so it holds only until the next call on the same
    // thread; copy it to keep it longer.
    static thread_local std::string name;
    QVariant cls = control ? control->property(ClassProperty) : QVariant();
    name = cls.isValid() ? cls.toString().toStdString() : std::string();
    return name;
}

uint32_t controlStyle(const QWidget* control)
{
    QVariant style = control ? control->property(StyleProperty) : QVariant();
    return style.isValid() ? style.toUInt() : 0;
}

void setListTabStops(QListWidget* list, std::vector<int> stopsInDialogUnits)
{
    // A view does not own its delegate, so the list is made its parent and deletes it.
    if (list) list->setItemDelegate(new TabStopDelegate(std::move(stopsInDialogUnits), list));
}

UpDownControl::UpDownControl(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // +1 comes first because the layout stacks from top to bottom, which puts the up arrow above.
    for (int direction : {+1, -1}) {
        auto* arrow = new QToolButton(this);
        arrow->setArrowType(direction > 0 ? Qt::UpArrow : Qt::DownArrow);
        // Holding the button down repeats clicked, and with it step().
        arrow->setAutoRepeat(true);
        // Leaves the focus in the edit field while the arrows are used.
        arrow->setFocusPolicy(Qt::NoFocus);
        arrow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        arrow->setObjectName(direction > 0 ? "up" : "down");
        connect(arrow, &QToolButton::clicked, this, [this, direction] { step(direction); });
        layout->addWidget(arrow);
    }
}

// The minimum must not exceed the maximum, since step() passes both to std::clamp. The number on
// display is not adjusted until the next step.
void UpDownControl::setRange(int minimum, int maximum)
{
    minimum_ = minimum;
    maximum_ = maximum;
}

void UpDownControl::step(int direction)
{
    int value = minimum_;
    // Text that is no number counts as 0: with a range of 1 to 16, an empty field and the down
    // arrow give -1, raised to 1. Without an edit field as buddy each step starts from the
    // minimum.
    if (auto* edit = qobject_cast<QLineEdit*>(buddy_)) value = edit->text().toInt();
    value = std::clamp(value + direction, minimum_, maximum_);
    if (auto* edit = qobject_cast<QLineEdit*>(buddy_)) edit->setText(QString::number(value));
    // Sent even when the limit held the value: at 16 of 16 another step up reports 16 again.
    emit valueStepped(value);
}

}  // namespace platform
