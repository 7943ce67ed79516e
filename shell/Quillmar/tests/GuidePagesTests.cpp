// The guide's reference pages in the help window: each one opens with its
// title and the guide's stylesheet, each of its links leads to a page and a
// place that exist, and a picture of each is kept to be looked at.
#include "ShellFixture.h"

#include "qlmtest/GuidePages.h"
#include "qlmtest/TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFragment>

#include <gtest/gtest.h>

namespace shelltest {
namespace {

// Each page and a place further down it to see in a second picture (a table, mostly).
const std::pair<const char*, const char*> kPages[] = {
    {"categories.html", "time-series"}, {"data-files.html", "examples"},        {"settings.html", "general"},
    {"fitness.html", "function-finding"}, {"statistics.html", "regression"},   {"evolution.html", "stop-conditions"},
    {"functions.html", "numeric"},        {"constants.html", "when"},          {"seeds.html", "neutral-genes"},
    {"defaults.html", "small-data"}};

class GuidePages : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        ASSERT_TRUE(start());
    }
};

// The places a page offers to links: its anchors' names and ids.
bool holdsAnchor(const QString& file, const QString& name)
{
    QFile page(file);
    if (!page.open(QIODevice::ReadOnly)) return false;
    const QString text = QString::fromUtf8(page.readAll());
    return text.contains(QStringLiteral("name=\"%1\"").arg(name)) || text.contains(QStringLiteral("id=\"%1\"").arg(name));
}

TEST_F(GuidePages, EachOpensStyledInTheHelpWindowAndItsLinksResolve)
{
    // Help > Contents opens the help window, as a person opens it.
    main().commands().Execute(1047);
    QDialog* help = main().window()->findChild<QDialog*>(QStringLiteral("HelpWindow"));
    ASSERT_NE(help, nullptr);
    auto* browser = help->findChild<QTextBrowser*>();
    ASSERT_NE(browser, nullptr);

    for (const auto& [name, place] : kPages) {
        SCOPED_TRACE(name);
        const QString path = QString::fromStdString((qlmtest::guide::folder() / name).string());
        browser->setSource(QUrl::fromLocalFile(path));
        QApplication::processEvents();
        QTextDocument& document = *browser->document();
        const std::string html = qlmtest::guide::page(name);
        const std::string title = qlmtest::guide::plainText(
            qlmtest::guide::elements(html, "<title>", "</title>").at(0));
        EXPECT_EQ(browser->documentTitle().toStdString(), title);

        // The stylesheet reached the page: the heading takes its colour.
        bool styledHeading = false;
        int links = 0;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            if (block.blockFormat().headingLevel() == 1 && block.begin() != block.end())
                styledHeading = block.begin().fragment().charFormat().foreground().color() == QColor(0x17, 0x36, 0x5d);
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                if (!format.isAnchor() || format.anchorHref().isEmpty()) continue;
                ++links;
                const QUrl target = browser->source().resolved(QUrl(format.anchorHref()));
                const QString file = target.toLocalFile();
                EXPECT_TRUE(QFile::exists(file)) << format.anchorHref().toStdString();
                if (target.hasFragment()) {
                    EXPECT_TRUE(holdsAnchor(file, target.fragment())) << format.anchorHref().toStdString();
                }
            }
        }
        EXPECT_TRUE(styledHeading) << "the guide's stylesheet is not applied";
        EXPECT_GT(links, 2) << "the page links back to the contents and on to the related pages";
        const std::string picture = "guide-" + std::string(name).substr(0, std::string(name).find('.'));
        qlmtest::screenshot(*help, picture);
        EXPECT_TRUE(holdsAnchor(path, QString::fromLatin1(place)));
        browser->scrollToAnchor(QString::fromLatin1(place));
        QApplication::processEvents();
        qlmtest::screenshot(*help, picture + "-" + place);
    }
}

}  // namespace
}  // namespace shelltest
