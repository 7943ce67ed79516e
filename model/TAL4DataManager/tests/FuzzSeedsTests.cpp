// Seeds of the data-file fuzz target: files of every separator, with and
// without labels, under both locales, and the first rows of two of
// scikit-learn's data sets; each one passes the check and parses.
#include "EventArgs.h"
#include "InMemorySet.h"
#include "TestHelpers.h"
#include "qlmtest/FuzzSeeds.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace TAL4DataManager;

namespace {

// The first lines of a file, or nothing when it is not there.
std::string head(const std::string& path, int lines)
{
    std::ifstream in(path);
    std::string text, line;
    for (int i = 0; i < lines && std::getline(in, line); ++i) text += line + "\n";
    return text;
}

}  // namespace

TEST(FuzzSeeds, DataFiles)
{
    struct Seed {
        const char* name;
        std::string content;
        std::int32_t separator;
        bool labels;
        bool comma;
    };
    std::vector<Seed> seeds = {
        {"blank", "1 2.5 3\n4 5 6\n7 8 9.25\n", 0, false, false},
        {"tab-labels", "x\ty\tz\n1\t2.5\t3\n4\t5\t6\n", 1, true, false},
        {"comma-labels", "a,b,target\r\n1,2.5,3\r\n4,5,6\r\n", 2, true, false},
        {"semicolon-comma-locale", "1,5;2;3\n4;5,25;6\n", 3, false, true},
        {"bar-labels-comma-locale", "p|q\n1,5|2\n3|4,75\n", 4, true, true},
        {"none", "10\n20\n30\n40\n", -1, false, false},
    };
    // Real data sets as Debian ships them, when installed.
    const std::string sklearn = "/usr/lib/python3/dist-packages/sklearn/datasets/data/";
    if (auto iris = head(sklearn + "iris.csv", 12); !iris.empty()) {
        // Its first row is a count line, not labels: the rows after it.
        seeds.push_back({"iris", iris.substr(iris.find('\n') + 1), 2, false, false});
    }
    if (auto linnerud = head(sklearn + "linnerud_exercise.csv", 12); !linnerud.empty())
        seeds.push_back({"linnerud-labels", linnerud, 0, true, false});

    qlmtest::FuzzSeeds out("datafile_fuzz");
    qlmtest::TempDir dir;
    dstest::MessageCatcher messages;
    for (const auto& seed : seeds) {
        SCOPED_TRACE(seed.name);
        dstest::LocaleScope locale(seed.comma ? dstest::german() : dstest::english());
        qlmtest::writeFile(dir.file("data.txt"), seed.content);
        InMemorySet set;
        std::int32_t separator = seed.separator;
        std::string message;
        EXPECT_TRUE(set.IsValidDataSet(dir.file("data.txt"), seed.labels, separator, message)) << message;
        std::string text = seed.content;
        ParseEventArgs e;
        set.ParseString(text, seed.separator, seed.labels, 1, 0, &e);
        EXPECT_GT(set.Rows(), 1);
        // The option byte as the target reads it.
        const char option = static_cast<char>(((seed.separator + 1) & 7) | (seed.labels ? 8 : 0) | (seed.comma ? 16 : 0));
        out.write(std::string(seed.name) + ".txt", seed.content, std::string(1, option));
    }
    EXPECT_EQ(out.count(), static_cast<int>(seeds.size()));
}
