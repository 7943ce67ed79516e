/*
 * Runs batches of generated model programs with the real tools of each target language and hands
 * back the numbers they compute. A runner turns the programs into sources that can live side by
 * side, writes them with a driver and the grid into the given folder, and starts the tools through
 * run. The drivers print one value per grid row, all rows of model 0 first, then those of model 1,
 * and parse relies on that order to sort the values back. A failing tool or short output gives
 * empty Outputs and a text in error. The file names inside the folder are fixed, so runs that
 * overlap in time need separate folders.
 */
#include "LanguageRunners.h"

#include <qlmtest/TestSupport.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace codegentest {
namespace {

namespace fs = std::filesystem;

// Grid tokens every language reads back exactly: 17 significant digits,
// NaN, Infinity and -Infinity.
std::string gridText(const Batch& b)
{
    // The header gives the size, so a grid of 2 rows and 3 columns starts with "2 3" and has two
    // lines of three tokens after it.
    std::string out = std::to_string(b.rows()) + " " + std::to_string(b.columns) + "\n";
    // 17 digits with sign, point and a three-digit exponent take at most 24 characters, so
    // to_chars cannot run out of room here.
    char buffer[64];
    for (std::size_t i = 0; i < b.grid.size(); ++i) {
        const double v = b.grid[i];
        // These values are spelled out because to_chars would write nan and inf, which Java's
        // parseDouble and JavaScript's Number do not take.
        if (std::isnan(v)) out += "NaN";
        else if (std::isinf(v)) out += v > 0 ? "Infinity" : "-Infinity";
        else {
            // %.17g whatever the locale of the test program.
            out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 17).ptr);
        }
        // With 3 columns the indexes 2 and 5 end a line. The column count must not be 0 once the
        // grid holds values, as it is the divisor here.
        out += (i + 1) % static_cast<std::size_t>(b.columns) == 0 ? "\n" : " ";
    }
    return out;
}

// Runs one shell command in the foreground with both its streams sent to files in the folder. A
// status of 0 is the one sign of success; error is left untouched then.
bool run(const std::string& command, const std::string& folder, std::string& output, std::string& error)
{
    // The paths go to the shell in single quotes, so blanks in the folder name do no harm, but a
    // single quote in it would end the quoting early.
    const std::string out = folder + "/stdout.txt", err = folder + "/stderr.txt";
    const int status = std::system((command + " > '" + out + "' 2> '" + err + "'").c_str());
    // Each call replaces output and stdout.txt, so after a compile step and a run step the caller
    // holds just what the program printed.
    output = fs::exists(out) ? qlmtest::readFile(out) : std::string();
    if (status != 0) {
        // The message carries the command itself, so that it can be repeated by hand, and at most
        // the first 4000 characters of the error stream.
        error = command + "\nexit status " + std::to_string(status) + "\n" +
                (fs::exists(err) ? qlmtest::readFile(err).substr(0, 4000) : std::string());
        return false;
    }
    return true;
}

// Reads tokens split at white space, whatever the line breaks. With 2 models and 3 rows it needs 6
// tokens, and the fourth is row 0 of model 1. Tokens beyond the needed count are not looked at.
Outputs parse(const std::string& text, const Batch& b, std::string& error)
{
    Outputs values(b.programs.size(), std::vector<double>(b.rows()));
    std::istringstream in(text);
    std::string token;
    for (auto& model : values)
        for (double& v : model) {
            // The value is taken as a string first because stream extraction into a double does
            // not accept nan or infinity, while strtod does.
            if (!(in >> token)) {
                error = "the program printed too few values";
                return {};
            }
            // As the C library reads it in the C locale, whatever the test program's.
            static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
            v = strtod_l(token.c_str(), nullptr, c);
        }
    return values;
}

// The search goes on behind the inserted text, which matters when b contains a: turning
// evx_model_m into evx_model_m0 would otherwise find its own result again and never end. The text
// a must not be empty, since that matches at every position.
std::string replaceAll(std::string s, const std::string& a, const std::string& b)
{
    for (std::size_t p = 0; (p = s.find(a, p)) != std::string::npos; p += b.size()) s.replace(p, a.size(), b);
    return s;
}

}  // namespace

// Builds one executable from all programs and a C driver that calls them through a table of
// function pointers.
Outputs runC(const Batch& batch, const std::string& folder, std::string& error)
{
    // Programs go into as few translation units as their static helpers allow.
    const std::regex helper("static double (gep_[A-Za-z0-9_]+)\\(");
    // The two vectors run in parallel: unitHelpers[u] holds the names of the static helpers
    // already defined in units[u].
    std::vector<std::string> units;
    std::vector<std::set<std::string>> unitHelpers;
    for (std::size_t m = 0; m < batch.programs.size(); ++m) {
        std::set<std::string> names;
        // The first capture group is the bare helper name. A default-built iterator marks the end
        // of the matches.
        for (std::sregex_iterator i(batch.programs[m].begin(), batch.programs[m].end(), helper), e; i != e; ++i)
            names.insert((*i)[1]);
        std::size_t u = 0;
        // First fit: a program joins the first unit that defines none of its helpers, since two
        // static functions of one name in a unit would not compile. Programs with the helpers
        // {gep_a}, {gep_a} and {gep_b} land in units 0, 1 and 0.
        for (; u < units.size(); ++u) {
            bool clash = false;
            for (const auto& n : names) clash = clash || unitHelpers[u].count(n);
            if (!clash) break;
        }
        // The search ran through without finding a place, which is also the case for the first
        // program.
        if (u == units.size()) {
            units.emplace_back("#include <math.h>\n");
            unitHelpers.emplace_back();
        }
        // a classification model's program has its output function too
        const std::string k = std::to_string(m);
        // The macros give each model an external name of its own for the driver to link to. They
        // replace whole identifiers, so the first one leaves evxModelOutput alone and a second is
        // needed. Both are removed after the program because the next one in the unit defines them
        // anew with another number.
        units[u] += "#define evxModel evxModel_" + k + "\n#define evxModelOutput evxModelOutput_" + k + "\n" +
                    batch.programs[m] + "\n#undef evxModel\n#undef evxModelOutput\n";
        unitHelpers[u].insert(names.begin(), names.end());
    }
    std::string driver = "#include <stdio.h>\n#include <stdlib.h>\n";
    for (std::size_t m = 0; m < batch.programs.size(); ++m)
        driver += "double evxModel_" + std::to_string(m) + "(const double d[]);\n";
    // The table is filled in batch order, and that order becomes the order of the printed values.
    driver += "static double (*const models[])(const double[]) = {";
    for (std::size_t m = 0; m < batch.programs.size(); ++m) driver += "evxModel_" + std::to_string(m) + ",";
    // The driver reads tokens of up to 79 characters, which with the closing zero fill its buffer
    // of 80. A missing or short grid ends it with status 2 or 3, which run reports as a failure.
    // Output with %.17g keeps a double exact on its way back through parse.
    driver += "};\nint main(int argc, char** argv)\n{\n"
              "    FILE* f = fopen(argv[1], \"r\");\n    int rows = 0, columns = 0;\n    char token[80];\n"
              "    if (!f || fscanf(f, \"%d %d\", &rows, &columns) != 2) return 2;\n"
              "    double* grid = malloc(sizeof(double) * (size_t)rows * (size_t)columns + 1);\n"
              "    for (int i = 0; i < rows * columns; ++i) { if (fscanf(f, \"%79s\", token) != 1) return 3; grid[i] = strtod(token, 0); }\n"
              "    for (size_t m = 0; m < sizeof models / sizeof models[0]; ++m)\n"
              "        for (int r = 0; r < rows; ++r) printf(\"%.17g\\n\", models[m](grid + (size_t)r * columns));\n"
              "    return 0;\n}\n";
    std::string sources;
    for (std::size_t u = 0; u < units.size(); ++u) {
        const std::string path = folder + "/unit" + std::to_string(u) + ".c";
        // The unit goes to disk and onto the gcc command line in the same step, so the two lists
        // cannot drift apart.
        qlmtest::writeFile(path, units[u]);
        sources += " '" + path + "'";
    }
    qlmtest::writeFile(folder + "/driver.c", driver);
    qlmtest::writeFile(folder + "/grid.txt", gridText(batch));
    std::string output;
    // no builtins: pow(x, 2.0) and the like reach the C library as the engine's calls do;
    // "Use Labels" names every input, also those the model does not use
    if (!run("/usr/bin/gcc -std=c99 -O1 -fno-builtin -ffp-contract=off -Wall -Werror -Wno-unused-function -Wno-unused-variable -o '" +
                 folder + "/models'" + sources + " '" + folder + "/driver.c' -lm",
             folder, output, error))
        return {};
    // The compiler has to have succeeded before this step, as it creates the executable that is
    // started here.
    if (!run("'" + folder + "/models' '" + folder + "/grid.txt'", folder, output, error)) return {};
    return parse(output, batch, error);
}

// One translation unit is enough here: a namespace per model keeps equal function and helper names
// apart, so the sorting into units that runC does is not needed.
Outputs runCpp(const Batch& batch, const std::string& folder, std::string& error)
{
    // The headers stand at file scope ahead of the namespaces. Should a program include one of
    // them again, its include guard leaves nothing to be declared inside the namespace.
    std::string unit = "#include <cmath>\n#include <cstdio>\n#include <cstdlib>\n#include <vector>\n";
    for (std::size_t m = 0; m < batch.programs.size(); ++m)
        unit += "namespace model" + std::to_string(m) + " {\n" + batch.programs[m] + "\n}\n";
    // The size gets one spare element, so the vector is not empty even for a grid without values.
    unit += "int main(int, char** argv)\n{\n    std::FILE* f = std::fopen(argv[1], \"r\");\n    int rows = 0, columns = 0;\n"
            "    char token[80];\n    if (!f || std::fscanf(f, \"%d %d\", &rows, &columns) != 2) return 2;\n"
            "    std::vector<double> grid(static_cast<std::size_t>(rows) * columns + 1);\n"
            "    for (int i = 0; i < rows * columns; ++i) { if (std::fscanf(f, \"%79s\", token) != 1) return 3; grid[i] = std::strtod(token, nullptr); }\n"
            "    double (*const models[])(const double[]) = {";
    for (std::size_t m = 0; m < batch.programs.size(); ++m) unit += "model" + std::to_string(m) + "::evxModel,";
    unit += "};\n    for (auto model : models)\n        for (int r = 0; r < rows; ++r) std::printf(\"%.17g\\n\", model(&grid[static_cast<std::size_t>(r) * columns]));\n"
            "    return 0;\n}\n";
    qlmtest::writeFile(folder + "/models.cpp", unit);
    qlmtest::writeFile(folder + "/grid.txt", gridText(batch));
    std::string output;
    // Contraction is off because a fused multiply-add rounds once instead of twice and could
    // change the last digits. With -Werror a warning in a generated program fails the whole batch,
    // apart from the two kinds switched off.
    if (!run("/usr/bin/g++ -std=c++17 -O1 -fno-builtin -ffp-contract=off -Wall -Werror -Wno-unused-function -Wno-unused-variable -o '" +
                 folder + "/models' '" + folder + "/models.cpp'",
             folder, output, error))
        return {};
    if (!run("'" + folder + "/models' '" + folder + "/grid.txt'", folder, output, error)) return {};
    return parse(output, batch, error);
}

namespace {

// Each program in a file of its own, models.txt listing them and grid.txt
// the grid, for a driver that reads them.
void writeProgramFiles(const Batch& batch, const std::string& folder, const std::string& extension)
{
    std::string list;
    for (std::size_t m = 0; m < batch.programs.size(); ++m) {
        const std::string path = folder + "/model" + std::to_string(m) + extension;
        qlmtest::writeFile(path, batch.programs[m]);
        // The order of this list decides the order of the results. The Python driver splits it at
        // white space, so the folder's path must contain none.
        list += path + "\n";
    }
    qlmtest::writeFile(folder + "/models.txt", list);
    qlmtest::writeFile(folder + "/grid.txt", gridText(batch));
}

}  // namespace

Outputs runPython(const Batch& batch, const std::string& folder, std::string& error)
{
    writeProgramFiles(batch, folder, ".py");
    // Each program is executed in a fresh dictionary, so its evxModel and helpers do not replace
    // those of the model before. The call to float makes an integer result a double, and repr
    // writes the shortest text that reads back to the same value.
    qlmtest::writeFile(folder + "/driver.py",
                       "import sys\n"
                       "with open(sys.argv[2]) as f:\n"
                       "    rows, columns = map(int, f.readline().split())\n"
                       "    grid = [[float(t) for t in f.readline().split()] for _ in range(rows)]\n"
                       "out = []\n"
                       "for path in open(sys.argv[1]).read().split():\n"
                       "    space = {}\n"
                       "    exec(compile(open(path).read(), path, 'exec'), space)\n"
                       "    model = space['evxModel']\n"
                       "    out.extend(repr(float(model(row))) for row in grid)\n"
                       "print('\\n'.join(out))\n");
    std::string output;
    // Turning SyntaxWarning into an error makes a program fail when Python merely finds its source
    // doubtful at compile time.
    if (!run("/usr/bin/python3 -W error::SyntaxWarning '" + folder + "/driver.py' '" + folder + "/models.txt' '" +
                 folder + "/grid.txt'",
             folder, output, error))
        return {};
    return parse(output, batch, error);
}

// The formulas are worked out by a Python script, not by a spreadsheet program. It gets the list
// and the grid in the same argument order as the Python driver.
Outputs runExcel(const Batch& batch, const std::string& folder, std::string& error)
{
    writeProgramFiles(batch, folder, ".txt");
    // The evaluator is run from the source tree and is not copied into the folder, so the tests
    // need the sources at hand.
    const std::string evaluator = (qlmtest::sourceDir() / "codegen" / "TAL4CodeGen" / "tests" / "excel_formula.py").string();
    std::string output;
    if (!run("/usr/bin/python3 '" + evaluator + "' '" + folder + "/models.txt' '" + folder + "/grid.txt'", folder,
             output, error))
        return {};
    return parse(output, batch, error);
}

Outputs runFortran(const Batch& batch, const std::string& folder, std::string& error)
{
    std::string unit, uses, loops;
    for (std::size_t m = 0; m < batch.programs.size(); ++m) {
        const std::string k = std::to_string(m);
        // Module names must differ within one file, so evx_model_m becomes evx_model_m0,
        // evx_model_m1 and so on. Line ends are reduced to a plain newline first.
        unit += replaceAll(replaceAll(batch.programs[m], "\r\n", "\n"), "evx_model_m", "evx_model_m" + k) + "\n";
        // Every module exports the same function name; the rename on use gives the driver f0, f1
        // and so on without touching the programs' own functions.
        uses += "    use evx_model_m" + k + ", only: f" + k + " => evxModel\n";
        // The three exponent digits are needed: with the default form a value such as 1E-300 is
        // written without the letter E, and strtod would stop reading before the exponent.
        loops += "    do r = 1, rows\n        write(*, '(ES26.17E3)') f" + k + "(g(:, r))\n    end do\n";
    }
    // Fortran wants the use lines before implicit none. Its arrays vary the first index fastest,
    // so g is allocated as columns by rows; the list read then puts each line of the grid into one
    // g(:, r), which is what the models receive.
    unit += "program driver\n" + uses +
            "    implicit none\n    integer :: rows, columns, r\n    real(kind(1.0d0)), allocatable :: g(:, :)\n"
            "    character(len=4096) :: path\n    call get_command_argument(1, path)\n"
            "    open(10, file=trim(path), status='old')\n    read(10, *) rows, columns\n"
            "    allocate(g(columns, rows))\n    read(10, *) g\n" + loops + "end program driver\n";
    qlmtest::writeFile(folder + "/models.f90", unit);
    qlmtest::writeFile(folder + "/grid.txt", gridText(batch));
    std::string output;
    // The compiler writes its module files to the current directory, hence the cd. The length
    // option lifts the limit on free-form source lines, which long generated expressions may
    // exceed.
    if (!run("cd '" + folder + "' && /usr/bin/gfortran -O1 -ffp-contract=off -ffree-line-length-none -o models models.f90",
             folder, output, error))
        return {};
    if (!run("'" + folder + "/models' '" + folder + "/grid.txt'", folder, output, error)) return {};
    return parse(output, batch, error);
}

namespace {

// The driver's main reading the grid and printing each model's values.
std::string javaMain(const std::string& calls)
{
    // The text closes both main and the class around it, so callers open the class and leave it
    // open. The calls must use the names grid and out. Data starts at token 2, so with 3 columns
    // row 1 begins at t[5].
    return "    public static void main(String[] args) throws Exception {\n"
           "        String[] t = new String(java.nio.file.Files.readAllBytes(java.nio.file.Paths.get(args[0]))).trim().split(\"\\\\s+\");\n"
           "        int rows = Integer.parseInt(t[0]), columns = Integer.parseInt(t[1]);\n"
           "        double[][] grid = new double[rows][columns];\n"
           "        for (int r = 0; r < rows; ++r) for (int c = 0; c < columns; ++c) grid[r][c] = Double.parseDouble(t[2 + r * columns + c]);\n"
           "        StringBuilder out = new StringBuilder();\n" + calls +
           "        System.out.print(out);\n    }\n}\n";
}

// Every program alone in a folder of its own, in the file as saved.
Outputs runJavaAsSaved(const Batch& batch, const std::string& folder, std::string& error)
{
    // A public Java class must carry the name of its file, so the name before the last dot is the
    // class to call: EvxModel.java gives EvxModel.
    const std::string cls = batch.fileName.substr(0, batch.fileName.rfind('.'));
    std::string all;
    for (std::size_t m = 0; m < batch.programs.size(); ++m) {
        // All programs share one file name, so each needs its own folder, with its own driver,
        // compiler run and virtual machine. This is slower than the shared Driver of runJava.
        const std::string dir = folder + "/m" + std::to_string(m);
        fs::create_directories(dir);
        qlmtest::writeFile(dir + "/" + batch.fileName, batch.programs[m]);
        qlmtest::writeFile(dir + "/Driver.java", "public final class Driver {\n" +
                                                     javaMain("        for (double[] row : grid) out.append(Double.toString(" + cls +
                                                              ".evxModel(row))).append('\\n');\n"));
        std::string output;
        // The -J prefix passes the stack size to the virtual machine that javac itself runs in,
        // because the compiler recurses into nested expressions.
        if (!run("cd '" + dir + "' && /usr/bin/javac -J-Xss8m -nowarn '" + batch.fileName + "' Driver.java", dir, output, error))
            return {};
        qlmtest::writeFile(dir + "/grid.txt", gridText(batch));
        if (!run("/usr/bin/java -Xss8m -cp '" + dir + "' Driver '" + dir + "/grid.txt'", dir, output, error)) return {};
        // The outputs are joined in batch order and parsed once at the end. The extra newline is
        // harmless, as parse skips white space.
        all += output + "\n";
    }
    return parse(all, batch, error);
}

}  // namespace

Outputs runJava(const Batch& batch, const std::string& folder, std::string& error)
{
    // A file name in the batch asks for the programs to be tested exactly as saved; without one
    // they are merged into a single class, which needs one compilation.
    if (!batch.fileName.empty()) return runJavaAsSaved(batch, folder, error);
    std::string unit = "public final class Driver {\n";
    std::string calls;
    for (std::size_t m = 0; m < batch.programs.size(); ++m) {
        const std::string k = std::to_string(m);
        // The match is on the exact class header. As static nested classes the models can be
        // called without an object, and equal helper names stay apart.
        unit += replaceAll(batch.programs[m], "public final class EvxModel", "static final class M" + k) + "\n";
        calls += "        for (double[] row : grid) out.append(Double.toString(M" + k + ".evxModel(row))).append('\\n');\n";
    }
    unit += javaMain(calls);
    qlmtest::writeFile(folder + "/Driver.java", unit);
    qlmtest::writeFile(folder + "/grid.txt", gridText(batch));
    std::string output;
    if (!run("cd '" + folder + "' && /usr/bin/javac -J-Xss8m -nowarn Driver.java", folder, output, error)) return {};
    if (!run("/usr/bin/java -Xss8m -cp '" + folder + "' Driver '" + folder + "/grid.txt'", folder, output, error)) return {};
    return parse(output, batch, error);
}

// Treats each grid row as a vector of bits and each result as one bit. A small test bench holds
// one instance of every model and steps through the rows for one after another.
Outputs runVerilog(const Batch& batch, const std::string& folder, std::string& error)
{
    std::string unit, bench = "module bench;\n    reg [" + std::to_string(batch.columns - 1) + ":0] d;\n";
    std::string loops;
    for (std::size_t m = 0; m < batch.programs.size(); ++m) {
        const std::string k = std::to_string(m);
        // The match includes the opening bracket, so just the module header is renamed.
        unit += replaceAll(batch.programs[m], "module evxModel(", "module m" + k + "(") + "\n";
        bench += "    wire r" + k + ";\n    m" + k + " u" + k + "(d, r" + k + ");\n";
        // The delay of one time unit lets the logic settle on the new input before its result is
        // printed; without it the value of an earlier row could be shown.
        loops += "        for (i = 0; i < " + std::to_string(batch.rows()) + "; i = i + 1) begin d = grid[i]; #1; $display(\"%b\", r" +
                 k + "); end\n";
    }
    bench += "    reg [" + std::to_string(batch.columns - 1) + ":0] grid [0:" + std::to_string(batch.rows() - 1) +
             "];\n    integer i;\n    initial begin\n        $readmemb(\"" + folder + "/grid.mem\", grid);\n" + loops +
             "        $finish;\n    end\nendmodule\n";
    std::string memory;
    for (std::size_t r = 0; r < batch.rows(); ++r) {
        // The leftmost digit of a memory word is its highest bit, so columns are written from last
        // to first and column 0 ends up in d[0]. A row of 1, 0, 0 becomes 001. Any value other
        // than exactly 1.0, NaN included, counts as 0.
        for (int c = batch.columns - 1; c >= 0; --c) memory += batch.grid[r * batch.columns + c] == 1.0 ? '1' : '0';
        memory += "\n";
    }
    qlmtest::writeFile(folder + "/models.v", unit + bench);
    qlmtest::writeFile(folder + "/grid.mem", memory);
    std::string output;
    if (!run("/usr/bin/iverilog -g2005 -Wall -o '" + folder + "/models.vvp' '" + folder + "/models.v'", folder, output, error))
        return {};
    // The option -n makes $stop end the simulation instead of waiting for input at a prompt.
    if (!run("/usr/bin/vvp -n '" + folder + "/models.vvp'", folder, output, error)) return {};
    std::string values;
    std::istringstream in(output);
    // Lines that are not a single bit, such as messages of the simulator, are dropped so that
    // parse does not count them as values. An undefined or floating result is passed on as nan.
    for (std::string line; std::getline(in, line);)
        if (line == "0" || line == "1") values += line + "\n";
        else if (line == "x" || line == "z") values += "nan\n";
    return parse(values, batch, error);
}

// Follows the plan of runVerilog, but with the grid written into the test bench as a constant
// instead of a memory file.
Outputs runVhdl(const Batch& batch, const std::string& folder, std::string& error)
{
    const std::string columns = std::to_string(batch.columns), rows = std::to_string(batch.rows());
    std::string unit, signals, instances, loops;
    for (std::size_t m = 0; m < batch.programs.size(); ++m) {
        const std::string k = std::to_string(m);
        // Every occurrence is replaced, not just the entity header, because the architecture and
        // the closing lines may repeat the entity's name.
        unit += replaceAll(batch.programs[m], "evxModel", "m" + k) + "\n";
        signals += "    signal r" + k + " : std_logic;\n";
        instances += "    u" + k + ": entity work.m" + k + " port map (d => d, r => r" + k + ");\n";
        // A signal takes its new value only once the process waits, so the 1 ns pause is needed
        // before r can be read.
        loops += "        for i in 0 to " + std::to_string(batch.rows() - 1) +
                 " loop d <= grid(i); wait for 1 ns; write(l, std_logic'image(r" + k + ")); writeline(output, l); end loop;\n";
    }
    std::string grid;
    for (std::size_t r = 0; r < batch.rows(); ++r) {
        grid += r ? ", \"" : "\"";
        // The string literal fills a vector declared with downto from the highest index, so the
        // last column comes first, as in runVerilog.
        for (int c = batch.columns - 1; c >= 0; --c) grid += batch.grid[r * batch.columns + c] == 1.0 ? '1' : '0';
        grid += "\"";
    }
    // The library and use clauses are repeated because they apply just to the design unit that
    // follows them. The final wait without a time stops the process for good, so the simulation
    // can run out of events and end.
    unit += "library ieee;\nuse ieee.std_logic_1164.all;\nuse std.textio.all;\nentity bench is\nend entity bench;\n"
            "architecture run of bench is\n    signal d : std_logic_vector(" + std::to_string(batch.columns - 1) + " downto 0);\n" +
            signals + "    type grid_t is array (0 to " + std::to_string(batch.rows() - 1) + ") of std_logic_vector(" +
            std::to_string(batch.columns - 1) + " downto 0);\n    constant grid : grid_t := (" + grid + ");\nbegin\n" +
            instances + "    process\n        variable l : line;\n    begin\n" + loops + "        wait;\n    end process;\nend architecture run;\n";
    (void)columns;
    (void)rows;
    qlmtest::writeFile(folder + "/models.vhd", unit);
    std::string output;
    // Analysis and elaboration leave their library files in the current directory, so these steps
    // and the later run all change to the folder and use the same standard.
    if (!run("cd '" + folder + "' && /usr/bin/ghdl -a --std=08 -Werror models.vhd && /usr/bin/ghdl -e --std=08 bench", folder, output, error))
        return {};
    if (!run("cd '" + folder + "' && /usr/bin/ghdl -r --std=08 bench", folder, output, error)) return {};
    std::string values;
    std::istringstream in(output);
    // The image of a std_logic value comes with quotes: '1' has three characters, and the middle
    // one is kept. Other states, such as 'U' or 'X', have the same form and become nan.
    for (std::string line; std::getline(in, line);)
        if (line == "'0'" || line == "'1'") values += line.substr(1, 1) + "\n";
        else if (line.size() == 3 && line[0] == '\'') values += "nan\n";
    return parse(values, batch, error);
}

Outputs runJavascript(const Batch& batch, const std::string& folder, std::string& error)
{
    std::string script = "'use strict';\nconst models = [];\n";
    // Each program is wrapped in a function that returns its evxModel, which keeps equal names in
    // separate scopes. The strict mode set on the script's first line holds inside these functions
    // too.
    for (const std::string& p : batch.programs) script += "models.push((function () {\n" + p + "\nreturn evxModel;\n})());\n";
    // The first argument of the user is argv[2], after node and the script. With 3 columns row 1
    // is slice(5, 8). Number reads the NaN and Infinity tokens of gridText, and String writes
    // digits that read back to the same double.
    script += "const text = require('fs').readFileSync(process.argv[2], 'utf8').trim().split(/\\s+/);\n"
              "const rows = Number(text[0]), columns = Number(text[1]);\n"
              "const out = [];\n"
              "for (const model of models)\n"
              "  for (let r = 0; r < rows; ++r) {\n"
              "    const d = text.slice(2 + r * columns, 2 + (r + 1) * columns).map(Number);\n"
              "    out.push(String(model(d)));\n"
              "  }\n"
              "process.stdout.write(out.join('\\n') + '\\n');\n";
    qlmtest::writeFile(folder + "/models.js", replaceAll(script, "\r\n", "\n"));
    qlmtest::writeFile(folder + "/grid.txt", gridText(batch));
    std::string output;
    if (!run("/usr/bin/node '" + folder + "/models.js' '" + folder + "/grid.txt'", folder, output, error)) return {};
    return parse(output, batch, error);
}

namespace {

// The grid as raw doubles, rows one after another, for the tools that read binary.
void writeGridBinary(const Batch& b, const std::string& path)
{
    // The bytes are in the machine's own order, which the readers on the same machine assume.
    // There is no header, so each driver has the column count written into its source.
    std::string bytes(b.grid.size() * sizeof(double), '\0');
    std::memcpy(bytes.data(), b.grid.data(), bytes.size());
    qlmtest::writeFile(path, bytes);
}

}  // namespace

Outputs runOctave(const Batch& batch, const std::string& folder, std::string& error)
{
    // one function file per model, all called from one octave process (its start-up is slow)
    std::string calls;
    for (std::size_t m = 0; m < batch.programs.size(); ++m) {
        const std::string name = "evxModel_" + std::to_string(m);
        // Octave looks up a function by the name of its file, so the file name and the name in the
        // header are changed together.
        qlmtest::writeFile(folder + "/" + name + ".m",
                           replaceAll(batch.programs[m], "function r = evxModel(d)", "function r = " + name + "(d)"));
        calls += "for k = 1:rows, printf('%.17g\\n', " + name + "(g(k, :))); end\n";
    }
    writeGridBinary(batch, folder + "/grid.bin");
    // fread fills a matrix column by column, so it reads the data as columns by Inf and then
    // transposes it. The values 1 to 6 with 3 columns come out as the rows 1 2 3 and 4 5 6. The
    // variable rows must be set before the calls that follow.
    qlmtest::writeFile(folder + "/driver.m",
                       "addpath('" + folder + "');\nf = fopen('" + folder + "/grid.bin', 'r');\n"
                       "g = fread(f, [" + std::to_string(batch.columns) + ", Inf], 'double')';\nfclose(f);\n"
                       "rows = size(g, 1);\n" + calls);
    std::string output;
    if (!run("/usr/bin/octave-cli --no-gui --norc --quiet --no-history '" + folder + "/driver.m'", folder, output, error))
        return {};
    return parse(output, batch, error);
}

Outputs runR(const Batch& batch, const std::string& folder, std::string& error)
{
    std::string list;
    for (std::size_t m = 0; m < batch.programs.size(); ++m) {
        const std::string path = folder + "/model" + std::to_string(m) + ".r";
        qlmtest::writeFile(path, batch.programs[m]);
        list += path + "\n";
    }
    qlmtest::writeFile(folder + "/models.txt", list);
    writeGridBinary(batch, folder + "/grid.bin");
    // R fills matrices by column, hence byrow, and readBin reads a single value unless told the
    // count. A new environment per file keeps the models apart. Warnings of a model are silenced,
    // so they do not reach the error stream.
    qlmtest::writeFile(folder + "/driver.r",
                       "args <- commandArgs(trailingOnly = TRUE)\n"
                       "f <- file(args[2], 'rb')\n"
                       "g <- matrix(readBin(f, 'double', n = " + std::to_string(batch.grid.size()) + "), ncol = " +
                           std::to_string(batch.columns) + ", byrow = TRUE)\n"
                       "close(f)\n"
                       "out <- character(0)\n"
                       "for (path in readLines(args[1])) {\n"
                       "    e <- new.env()\n"
                       "    sys.source(path, envir = e)\n"
                       "    for (k in seq_len(nrow(g))) out <- c(out, sprintf('%.17g', suppressWarnings(e$evxModel(g[k, ]))))\n"
                       "}\n"
                       "writeLines(out)\n");
    std::string output;
    if (!run("/usr/bin/Rscript --vanilla '" + folder + "/driver.r' '" + folder + "/models.txt' '" + folder + "/grid.bin'",
             folder, output, error))
        return {};
    return parse(output, batch, error);
}

Outputs runCsharp(const Batch& batch, const std::string& folder, std::string& error)
{
    // every model a class of one program, compiled once
    std::string unit = "using System;\nusing System.Text;\n";
    std::string calls;
    for (std::size_t m = 0; m < batch.programs.size(); ++m) {
        const std::string k = std::to_string(m);
        // A using directive may not follow a type declaration, so the programs' own copies are
        // taken out and the one at the top of the unit serves them all.
        std::string program = replaceAll(batch.programs[m], "using System;", "");
        unit += replaceAll(program, "public static class EvxModel", "static class M" + k) + "\n";
        // The R format writes a double so that it reads back unchanged, and the fixed culture
        // keeps the decimal point whatever the system's locale.
        calls += "        foreach (double[] row in grid) text.Append(M" + k + ".evxModel(row).ToString(\"R\", Inv)).Append('\\n');\n";
    }
    // The row count comes from the file size: 48 bytes and 3 columns give 48 / 8 / 3 = 2 rows. The
    // column count must therefore not be 0.
    unit += "public static class Driver {\n"
            "    static readonly System.Globalization.CultureInfo Inv = System.Globalization.CultureInfo.InvariantCulture;\n"
            "    public static void Main(string[] args) {\n"
            "        byte[] bytes = System.IO.File.ReadAllBytes(args[0]);\n"
            "        int columns = " + std::to_string(batch.columns) + ", rows = bytes.Length / 8 / columns;\n"
            "        double[][] grid = new double[rows][];\n"
            "        for (int r = 0; r < rows; ++r) { grid[r] = new double[columns]; for (int c = 0; c < columns; ++c) grid[r][c] = BitConverter.ToDouble(bytes, (r * columns + c) * 8); }\n"
            "        StringBuilder text = new StringBuilder();\n" + calls +
            "        Console.Out.Write(text.ToString());\n    }\n}\n";
    qlmtest::writeFile(folder + "/Driver.cs", unit);
    writeGridBinary(batch, folder + "/grid.bin");
    std::string output;
    // Warnings are switched off here, so unlike in runC they cannot fail the batch.
    if (!run("cd '" + folder + "' && /usr/bin/mcs -nologo -warn:0 -out:models.exe Driver.cs", folder, output, error)) return {};
    if (!run("/usr/bin/mono '" + folder + "/models.exe' '" + folder + "/grid.bin'", folder, output, error)) return {};
    // the invariant culture writes NaN, Infinity and -Infinity
    return parse(output, batch, error);
}

}  // namespace codegentest
