// Makes the sample run the workbench opens first: a function-finding run
// over a small data file (one record a line, the inputs and then the
// dependent variable, separated by tabs), written through the run object
// model so that the file is exactly what the workbench itself writes.
//
//   SampleRunMaker <data file> <run file>

#include "RunFixture/RunFixture.h"
#include "TAL4objs/Run.h"
#include "TAL4objs/Types.h"
#include "qlm/Error.h"

#include <QCoreApplication>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

qlm::RunFixture::Rows readRows(const std::string& path)
{
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    qlm::RunFixture::Rows rows;
    std::string line;
    std::size_t columns = 0;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::vector<double> row;
        std::istringstream fields(line);
        std::string field;
        while (std::getline(fields, field, '\t')) {
            double value = 0;
            const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
            if (ec != std::errc() || end != field.data() + field.size())
                throw std::runtime_error("not a number in " + path + ": " + field);
            row.push_back(value);
        }
        if (columns == 0) columns = row.size();
        if (row.size() != columns || columns < 2) throw std::runtime_error("uneven record in " + path);
        rows.push_back(std::move(row));
    }
    if (rows.empty()) throw std::runtime_error("no records in " + path);
    return rows;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: SampleRunMaker <data file> <run file>\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    const std::string target = argv[2];
    const std::string temporary = target + ".part";
    try {
        qlm::RunFixture f;
        // Set up as one would look for the law: a fitness on the relative
        // error (the periods span three orders of magnitude, so an absolute
        // error is ruled by the outer planets), the arithmetic with a square
        // root, and evolution until the fit explains the data (R-square).
        f.withEvolution(0, 50, 6, 3, 9)
            .set("set_ff#WithParsimony", "0")
            .set("run_status#EvolveUntil", 2)
            .set("run_status#StopValue", 0.99999)
            .set("set_ncs#NCuse", "0")
            .set("set_ncs#NCnumconsts", 0)
            .set("data#UseTestSet", 0)
            .set("FF#UseMathFunctions", "1")
            .set("UDF#UseUDFs", "0")
            .set("run_gen#Author", "Quillmar")
            .set("run_gen#Comments", "Kepler's third law: the orbital period of a planet (years) from its mean "
                                     "distance to the Sun (astronomical units).");
        for (auto [idx, symbol] : {std::pair{0, "+"}, {1, "-"}, {2, "*"}, {3, "/"}})
            f.addFunction(qlm::RunFixture::builtIn(idx, symbol, 2));
        f.addFunction(qlm::RunFixture::builtIn(6, "Sqrt", 1));
        f.trainingSet(readRows(argv[1]));
        std::filesystem::create_directories(std::filesystem::path(target).parent_path());
        f.write(temporary);
        // Once through the object model: load everything, write everything.
        TAL4objs::Run run;
        if (!run.Load(temporary, true)) throw std::runtime_error("the sample run does not load");
        if (!run.Save(temporary, TAL4objs::pwAll)) throw std::runtime_error("the sample run does not save");
        run.Dispose(true);
        std::filesystem::rename(temporary, target);
    } catch (const qlm::Error& error) {
        std::fprintf(stderr, "SampleRunMaker: %s\n", error.description().c_str());
        std::filesystem::remove(temporary);
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "SampleRunMaker: %s\n", error.what());
        std::filesystem::remove(temporary);
        return 1;
    }
    return 0;
}
