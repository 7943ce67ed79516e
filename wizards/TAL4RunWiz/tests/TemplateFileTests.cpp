// The run templates' table and choice, over template folders made in a
// private temporary folder.
#include "TAL4RunWiz/TemplateFile.h"

#include "CoreInterfaces/CoreInterfaces.h"
#include "qlm/Component.h"
#include "qlmtest/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>

namespace {

namespace fs = std::filesystem;
using TAL4RunWiz::TemplateFile;

// A data folder whose "templates" holds empty files of the given names.
struct Folder {
    qlmtest::TempDir dir;
    explicit Folder(std::initializer_list<std::string> names)
    {
        fs::create_directories(dir.path() / "templates");
        for (const std::string& name : names) qlmtest::writeFile(dir.path() / "templates" / name, "");
    }
    std::string data() const { return dir.path().string() + "/"; }
    std::string templ(const std::string& name) const { return data() + "templates/" + name; }
};

struct Choice {
    std::int32_t terminals;
    std::int32_t category;
    const char* chosen;  // "" for none
};

void PrintTo(const Choice& c, std::ostream* os) { *os << c.terminals << " terminals, category " << c.category; }

class TemplateChoice : public ::testing::TestWithParam<Choice> {};

// Two function-finding templates overlapping on 5-10, one of each other
// category, a malformed name and a name without "_" in between.
TEST_P(TemplateChoice, PicksTheFirstFittingTemplateInNameOrder)
{
    const Folder folder({"FF_5_20.db", "FF_1_10.db", "CL_1_3.db", "TS_1_100.db", "LS_2_2.db", "XX_30_40.db",
                         "ff_50_60.db", "my_backup.db", "ConversionTemplate.db", "FF_1_x.db", "notes.txt"});
    const TemplateFile templates(folder.data());
    const Choice c = GetParam();
    const std::string expected = *c.chosen ? folder.templ(c.chosen) : std::string();
    EXPECT_EQ(templates.GetTemplatePath(c.terminals, c.category), expected);
}

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, TemplateChoice,
    ::testing::Values(Choice{7, 0, "FF_1_10.db"},    // both ranges hold 7: the first by name
                      Choice{1, 0, "FF_1_10.db"},    // the minimum is inside
                      Choice{10, 0, "FF_1_10.db"},   // the maximum is inside
                      Choice{11, 0, "FF_5_20.db"}, Choice{20, 0, "FF_5_20.db"},
                      Choice{21, 0, ""},             // outside every range of the category
                      Choice{0, 0, ""},
                      Choice{35, 0, "XX_30_40.db"},  // another prefix serves category 0
                      Choice{55, 0, "ff_50_60.db"},  // so does a lower-case "ff"
                      Choice{3, 1, "CL_1_3.db"}, Choice{4, 1, ""},
                      Choice{100, 2, "TS_1_100.db"}, Choice{2, 3, "LS_2_2.db"}, Choice{1, 3, ""},
                      Choice{7, 4, ""}));

TEST(TemplateFile, ListsTemplatesSortedAndSkipsWhatIsNoTemplate)
{
    const Folder folder({"TS_1_100.db", "FF_5_20.db", "my_backup.db", "FF_1_x.db", "CL_9_3.db",
                         "ConversionTemplate.db", "FF_1_10.txt", "LS_1_4_old.db"});
    fs::create_directories(folder.dir.path() / "templates" / "FF_1_99.db");  // a folder, not a file
    const TemplateFile templates(folder.data());
    std::vector<std::string> names;
    for (const auto& entry : templates.Entries()) names.push_back(entry.FileName);
    EXPECT_EQ(names, (std::vector<std::string>{"FF_5_20.db", "LS_1_4_old.db", "TS_1_100.db"}));
    const auto& ls = templates.Entries()[1];
    EXPECT_EQ(ls.Category, 3);
    EXPECT_EQ(ls.MinTerminals, 1);
    EXPECT_EQ(ls.MaxTerminals, 4);  // further parts are ignored
    EXPECT_EQ(ls.Path, folder.templ("LS_1_4_old.db"));
    ASSERT_EQ(templates.Skipped().size(), 3u);
    EXPECT_NE(templates.Skipped()[0].find("CL_9_3.db"), std::string::npos);
    EXPECT_NE(templates.Skipped()[0].find("minimum"), std::string::npos);
    EXPECT_NE(templates.Skipped()[1].find("FF_1_x.db"), std::string::npos);
    EXPECT_NE(templates.Skipped()[2].find("my_backup.db"), std::string::npos);
}

TEST(TemplateFile, HasNoCapOnTheNumberOfTemplates)
{
    Folder folder({});
    for (int i = 0; i < 150; ++i)
        qlmtest::writeFile(folder.dir.path() / "templates" / TemplateFile::NameOf(1, i * 10, i * 10 + 9), "");
    const TemplateFile templates(folder.data());
    EXPECT_EQ(templates.Entries().size(), 150u);
    EXPECT_EQ(templates.GetTemplatePath(1495, 1), folder.templ("CL_1490_1499.db"));
}

TEST(TemplateFile, AnEmptyOrMissingFolderHasNoTemplates)
{
    const Folder empty({});
    EXPECT_TRUE(TemplateFile(empty.data()).Entries().empty());
    EXPECT_EQ(TemplateFile(empty.data()).GetTemplatePath(1, 0), "");
    qlmtest::TempDir nothing;
    EXPECT_TRUE(TemplateFile(nothing.path().string()).Entries().empty());
}

TEST(TemplateFile, AnswersByNameAsTheFunctionPanelCallsIt)
{
    const Folder folder({"FF_1_10.db"});
    auto templates = std::make_shared<TemplateFile>(folder.data());
    auto byName = qlm::query<CoreInterfaces::IBaseSetter>(qlm::ObjectPtr(templates));
    ASSERT_TRUE(byName);
    EXPECT_TRUE(byName->Exists("GetTemplatePath", CoreInterfaces::CallKind::Method));
    const qlm::Variant args(qlm::VariantArray{qlm::Variant(4), qlm::Variant(0)});
    EXPECT_EQ(byName->GetValue("GetTemplatePath", CoreInterfaces::CallKind::Method, args).toText(),
              folder.templ("FF_1_10.db"));
    EXPECT_THROW(byName->GetValue("GetTemplate", CoreInterfaces::CallKind::Method, args), qlm::Error);
}

TEST(TemplateFile, IsCreatedByIdentifierOverTheDataFolder)
{
    // The test main points the data folder at the build tree's, whose
    // templates the build made.
    auto object = qlm::createObject("TAL4RunWiz.TemplateFile");
    ASSERT_TRUE(qlm::query<TemplateFile>(object));
}

}  // namespace
