/*
 * Shows the help pages in one shared window and opens the About box. A request picks a page by
 * contents or keyword, helpPage() finds where it lies, and the window is created if there is none
 * and brought to the front. An unknown keyword gets a page made on the spot with a link back to
 * the contents.
 */
#include "ui/widgets/help_window.h"

#include <QFileInfo>
#include <QPointer>
#include <QTextBrowser>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include <string_view>

#include "document/data_folders.h"
#include "ui/widgets/about_box.h"
#include "ui/widgets/resource_icons.h"

namespace {
struct HelpTopic {
    std::string_view keyword;
    const char* page;
};
constexpr HelpTopic HelpTopics[] = {
    {"General Information", "general_information.html"},
    {"Korvane Studios Products", "kvn_products.html"},
};
constexpr const char* ContentsPage = "index.html";

// The installed pages when they are there (they may be newer than the program), else the copies
// built into the program.
QUrl helpPage(const char* page)
{
    // The first data folder that holds the page wins, so their order matters. Each page is looked
    // up by itself, so installed and built-in pages can mix.
    for (const std::string& folder : dataFolders()) {
        const QString installed = QString::fromStdString(folder) + QStringLiteral("/help/") + QLatin1String(page);
        if (QFileInfo(installed).isFile()) return QUrl::fromLocalFile(installed);
    }
    return QUrl(QStringLiteral("qrc:/help/%1").arg(QLatin1String(page)));
}

class HelpWindow : public QWidget {
public:
    explicit HelpWindow(QWidget* owner) : QWidget(owner, Qt::Window)
    {
        setObjectName(QStringLiteral("HelpWindow"));
        // Closing deletes the window; helpWindow() relies on its QPointer to notice this and makes
        // a new one next time.
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowTitle(QStringLiteral("Tarvenoli Professional Help"));
        setWindowIcon(resourceIcon("AA_1"));
        browser_ = new QTextBrowser(this);
        browser_->setObjectName(QStringLiteral("HelpBrowser"));
        // Links to the web open in the desktop's browser instead of in this window.
        browser_->setOpenExternalLinks(true);
        auto* tools = new QToolBar(this);
        tools->addAction(QStringLiteral("&Contents"), this, [this] { show(helpPage(ContentsPage)); });
        tools->addAction(QStringLiteral("&Back"), browser_, &QTextBrowser::backward);
        tools->addAction(QStringLiteral("&Forward"), browser_, &QTextBrowser::forward);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(tools);
        layout->addWidget(browser_);
        resize(640, 560);
    }

    void show(const QUrl& page)
    {
        browser_->setSource(page);
        // The class name is needed because this show() hides the inherited one.
        QWidget::show();
        raise();
        activateWindow();
    }

    void showMissingTopic(const QString& keyword)
    {
        // The keyword is escaped so that its characters cannot act as markup. Both values go into
        // one arg() call, so a "%2" inside the keyword is not replaced in turn.
        browser_->setHtml(QStringLiteral("<h2>Topic not found</h2><p>No help topic is indexed under the keyword "
                                         "&ldquo;%1&rdquo;.</p><p><a href=\"%2\">Contents</a></p>")
                              .arg(keyword.toHtmlEscaped(), helpPage(ContentsPage).toString()));
        QWidget::show();
        raise();
    }

private:
    QTextBrowser* browser_;
};

// One help window for the program, as the help viewer keeps one.
HelpWindow* helpWindow(QWidget* owner)
{
    // The pointer turns null when the window is deleted, whether by closing or together with its
    // owner. The owner passed in counts only when a window is created; an open one keeps its first
    // owner.
    static QPointer<HelpWindow> window;
    if (!window) window = new HelpWindow(owner);
    return window;
}
}  // namespace

void showHelpContents(QWidget* owner) { helpWindow(owner)->show(helpPage(ContentsPage)); }

void showHelpTopic(QWidget* owner, const QString& keyword)
{
    // The keyword must match in full, including case: "general information" finds nothing and
    // leads to the missing-topic page.
    for (const HelpTopic& topic : HelpTopics)
        if (keyword == QLatin1String(topic.keyword.data(), qsizetype(topic.keyword.size()))) {
            helpWindow(owner)->show(helpPage(topic.page));
            return;
        }
    helpWindow(owner)->showMissingTopic(keyword);
}

void showAboutBox(QWidget* owner)
{
    AboutBox box(owner);
    // Blocks until Ok is clicked, so the box can live on the stack.
    box.exec();
}
