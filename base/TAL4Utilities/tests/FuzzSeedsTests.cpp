// Seeds of the utility library's fuzz targets: the errors document the
// system ships and a small one, and the saved state of a tree and of a
// list, each accepted by its reader.
#include "TAL4Utilities/ControlsShared.h"
#include "TreeNodes.h"
#include "TAL4Utilities/ErrorsShared.h"
#include "TAL4Utilities/XMLShared.h"

#include "qlmtest/FuzzSeeds.h"
#include "qlmtest/TestSupport.h"

#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace TAL4Utilities;

using controls_test::node;

}  // namespace

TEST(FuzzSeeds, ErrorDocuments)
{
    const std::string shipped = qlmtest::readFile(qlmtest::sourceDir() / "data" / "en-us.errors.xml");
    // The small document has what a mutation can build on: both quoting needs and nesting, a
    // {CRLF} mark in a text, errors in the main part and in a context, and an entry with no text
    // of its own.
    const std::string small = "<errors title='Quillmar' log='ErrorLog.txt'><main><err id='1' mode='0' style='16'>"
                              "Something failed.{CRLF}Try again.</err></main><ctx id='Run_Load'>"
                              "<err id='42000' mode='2' style='48'>The run does not open.</err>"
                              "<err id='5' mode='0' style='64' main='1'/></ctx></errors>";
    qlmtest::FuzzSeeds out("errors_fuzz");
    qlmtest::TempDir dir;
    const char* old = std::getenv("QUILLMAR_DATA_DIR");
    const std::string saved = old ? old : "";
    // The handler looks for its document in this folder, so each text can be put before it without
    // touching the real data.
    setenv("QUILLMAR_DATA_DIR", dir.path().c_str(), 1);
    for (const auto& [name, text] : {std::pair{"en-us.errors.xml", shipped}, std::pair{"small.errors.xml", small}}) {
        SCOPED_TRACE(name);
        // Both texts go under the one file name that the handler reads; only the seed keeps its
        // own name.
        qlmtest::writeFile(dir.path() / "en-us.errors.xml", text);
        // Constructing the handler loads the document, so a text it refuses shows here as an
        // exception.
        EXPECT_NO_THROW(ErrorsShared handler);
        out.write(name, text);
    }
    if (old) setenv("QUILLMAR_DATA_DIR", saved.c_str(), 1);
    else unsetenv("QUILLMAR_DATA_DIR");
}

TEST(FuzzSeeds, ControlStates)
{
    ControlsShared controls;
    XMLShared xml;

    QTreeWidget tree;
    tree.setHeaderHidden(true);
    QTreeWidgetItem* runs = node(nullptr, &tree, "runs", "Runs");
    runs->setData(0, roles::Image, 1);
    // The characters <, >, & and the quotes must be escaped in the saved XML, and the round trip
    // below would break if they were not.
    QTreeWidgetItem* a = node(runs, nullptr, "run:a", "Run <A> & \"B\"");
    a->setData(0, roles::Tag, "/runs/a.evx");
    a->setCheckState(0, Qt::Checked);
    node(a, nullptr, "m1", "Model 1")->setSelected(true);
    // A node without a key has to be accepted on reading too.
    node(nullptr, &tree, "", "No key");
    runs->setExpanded(true);
    const std::string treeText = xml.ToXmlText(*controls.SerializeTreeView(tree, "TreeView"));
    QTreeWidget treeAgain;
    EXPECT_NO_THROW(controls.DeSerializeTreeView(treeText, treeAgain));
    // The two are "runs" and the node without a key; the others hang below "runs".
    EXPECT_EQ(treeAgain.topLevelItemCount(), 2);

    QTreeWidget list;
    list.setColumnCount(2);
    list.setHeaderLabels({"Column", "Role"});
    // A column has no item of its own, so its key is held on the header item.
    list.headerItem()->setData(0, roles::Key, "col");
    list.setColumnWidth(0, 120);
    for (int i = 0; i < 3; ++i) {
        auto* item = new QTreeWidgetItem(&list);
        item->setData(0, roles::Key, QString("k%1").arg(i));
        item->setText(0, QString("d%1").arg(i));
        item->setText(1, i == 2 ? "Predictable" : "Input");
        item->setCheckState(0, i == 2 ? Qt::Checked : Qt::Unchecked);
        // The positions are 0, 12.5 and 25, so the seed has a fraction as well as whole numbers.
        item->setData(0, roles::Left, 12.5 * i);
    }
    const std::string listText = xml.ToXmlText(*controls.SerializeListView(list, "ListView"));
    QTreeWidget listAgain;
    EXPECT_NO_THROW(controls.DeSerializeListView(listText, listAgain));
    EXPECT_EQ(listAgain.topLevelItemCount(), 3);

    qlmtest::FuzzSeeds treeSeeds("treestate_fuzz"), listSeeds("liststate_fuzz");
    treeSeeds.write("tree.xml", treeText);
    listSeeds.write("list.xml", listText);
}
