// Records per second of scoring a text file of 1,000,000 Boston-shaped
// records (13 inputs), through the panel's evaluator with the model's
// Javascript program from the real grammar, against the same model
// compiled here (-O3 -march=native) over numbers parsed with from_chars and
// written with "%.15g". Both read the same file and write a file of their
// own; each figure is the best of three passes.
#include "../BestTime.h"

#include "TAL4BaseControl/scoring/ScoringHelpers.h"
#include "TAL4BaseControl/shared/Services.h"

#include "RunFixture/RunFixture.h"
#include "ScriptControl/ScriptControl.h"
#include "TAL4CodeGen/Translator.h"
#include "TAL4objs/Model.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Run.h"

#include <QCoreApplication>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

constexpr int kInputs = 13;
constexpr long kRecords = 1000000;
// The model: (d12 * d0 + d5) + (d5 - d12).
const char* const kSeed = "+.*.d5.d12.d0.d1.d2.d3.d4\r\n+\r\n-.d5.d12.d0.d0.d0.d0.d0.d0";

// Cuts the line at each comma and keeps empty fields, so "1,,2" gives "1", "" and "2", and an
// empty line gives one empty string. The result has one more entry than the line has commas.
std::vector<std::string> split(const std::string& line)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const auto at = line.find(',', start);
        out.push_back(line.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return out;
        start = at + 1;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The process id keeps the files of two benches running at once apart.
    const auto folder = std::filesystem::temp_directory_path() / ("quillmar-scoring-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string input = (folder / "records.csv").string();
    {
        // The fixed seed gives the same records on every run, so figures can be compared between
        // runs.
        std::mt19937_64 random(42);
        std::uniform_real_distribution<double> value(0.0, 500.0);
        // The stream closes at the end of this block, which flushes the whole file before a timed
        // pass opens it.
        std::ofstream out(input, std::ios::binary);
        char text[32];
        for (long r = 0; r < kRecords; ++r) {
            for (int i = 0; i < kInputs; ++i) {
                const int n = std::snprintf(text, sizeof text, "%.6g", value(random));
                out.write(text, n);
                // A comma follows the first twelve values and a newline the thirteenth, so no
                // record ends in an empty field.
                out.put(i + 1 < kInputs ? ',' : '\n');
            }
        }
    }

    // The run and its model program.
    qlm::RunFixture f;
    f.withEvolution(0, 30, 4, 2, 6).set("set_ff#WithParsimony", "0").set("set_ncs#NCuse", "0").set("data#UseTestSet", 0);
    for (auto [idx, symbol] : {std::pair{0, "+"}, {1, "-"}, {2, "*"}, {3, "/"}})
        f.addFunction(qlm::RunFixture::builtIn(idx, symbol, 2));
    // Twenty rows of ones, each with one column more than the model has inputs. The records scored
    // below come from the CSV file, not from these rows.
    qlm::RunFixture::Rows rows(20, std::vector<double>(kInputs + 1, 1.0));
    f.trainingSet(rows);
    const std::string runPath = (folder / "run.evx").string();
    f.write(runPath);
    auto run = std::make_shared<TAL4objs::Run>();
    // The run just written is loaded back from its file, and the model is then created inside the
    // loaded run.
    if (!run->Load(runPath, true)) return 1;
    auto model = run->RunModels()->CreateModel(run.get());
    std::string error;
    double fitness = 0;
    std::int32_t size = 0;
    if (!model->FromString(kSeed, error, fitness, size)) {
        std::cerr << error << "\n";
        return 1;
    }
    // Translate below is handed the run and not a model, so the model is made current first.
    run->RunModels()->SetModelCurrent(model->Id());
    auto translator = std::make_shared<TAL4CodeGen::Translator>();
    if (!TAL4BaseControl::InterfaceHelpers::ConstructObject(translator, {qlm::Variant(std::string(QUILLMAR_GRAMMARS)), qlm::Variant(run)}))
        return 1;
    translator->setAddComments(false);
    const std::string script = translator->Translate("Javascript", false, run, TAL4CodeGen::cfText, "");

    // The panel's evaluator.
    auto engine = ScriptControl::create();
    // The script is added once, ahead of the timed passes, so translating the model and adding its
    // code stay out of the figure.
    engine->AddCode(script);
    TAL4BaseControl::ScoringHelpers::SetResultsGrid(nullptr);
    TAL4BaseControl::ScoringHelpers::EvaluateOptions options;
    options.count = kInputs;
    options.separator = ",";
    options.includeInputs = true;
    // A pass covers reading, splitting, evaluating and writing the records. It opens both files
    // itself, so each pass starts again from the first record.
    const double scoring = benchtime::best(3, [&] {
        std::ifstream in(input, std::ios::binary);
        TAL4BaseControl::ScoringOutputFile out;
        out.Open((folder / "scored.txt").string());
        std::string line;
        TAL4BaseControl::ScoringHelpers::ScoringRecord values;
        while (std::getline(in, line)) {
            const auto parts = split(line);
            values.assign(parts.begin(), parts.end());
            TAL4BaseControl::ScoringHelpers::EvaluateRecord(options, values, *engine, &out, nullptr);
        }
        // Closing inside the timed pass counts it as part of the scoring time.
        out.Close();
    });

    // The yardstick: the model compiled here.
    const double native = benchtime::best(3, [&] {
        std::ifstream in(input, std::ios::binary);
        // Binary mode writes the "\r\n" below exactly as given.
        std::FILE* out = std::fopen((folder / "native.txt").string().c_str(), "wb");
        std::string line;
        double d[kInputs];
        while (std::getline(in, line)) {
            const char* p = line.data();
            const char* end = p + line.size();
            for (int i = 0; i < kInputs; ++i) {
                // Parsing stops at the comma and the added one steps over it. After the last value
                // the pointer lies beyond the line's end, but the loop is over and it is not read.
                p = std::from_chars(p, end, d[i]).ptr + 1;
            }
            // The same formula as kSeed, so the two must be changed together. With d0 = 2, d5 = 3
            // and d12 = 4 it gives (8 + 3) + (3 - 4) = 10.
            const double y = (d[12] * d[0] + d[5]) + (d[5] - d[12]);
            // The input text is copied ahead of the result, as the evaluator is asked to do with
            // includeInputs.
            std::fprintf(out, "%s,%.15g\r\n", line.c_str(), y);
        }
        std::fclose(out);
    });

    // The times are in seconds for all the records: a best pass of 4 s would print 250000
    // records/s.
    std::printf("scoring (evaluator, script host): %.0f records/s (%.2f s)\n", kRecords / scoring, scoring);
    std::printf("compiled model (-O3 -march=native): %.0f records/s (%.2f s)\n", kRecords / native, native);
    std::printf("ratio: the evaluator takes %.1f times as long as the compiled model\n", scoring / native);
    std::filesystem::remove_all(folder);
    return 0;
}
