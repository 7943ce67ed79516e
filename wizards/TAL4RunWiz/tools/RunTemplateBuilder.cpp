// Makes the run templates of the new-run wizard from their description.
//
//   RunTemplateBuilder <description> <empty run file> <function catalogue> <templates folder> <stamp file>
//
// Each template is written through the run object model beside its place
// and renamed into it; the stamp file is written last.

#include "TAL4RunWiz/RunTemplates.h"

#include "qlm/Error.h"

#include <QCoreApplication>

#include <cstdio>
#include <fstream>

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr,
                     "usage: RunTemplateBuilder <description> <empty run file> <function catalogue> <folder> <stamp>\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    try {
        const auto made = TAL4RunWiz::RunTemplates::MakeTemplates(argv[1], argv[2], argv[3], argv[4]);
        std::ofstream stamp(argv[5], std::ios::trunc);
        for (const std::string& path : made) stamp << path << '\n';
        if (!stamp) throw std::runtime_error(std::string("cannot write ") + argv[5]);
    } catch (const qlm::Error& error) {
        std::fprintf(stderr, "RunTemplateBuilder: %s\n", error.description().c_str());
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "RunTemplateBuilder: %s\n", error.what());
        return 1;
    }
    return 0;
}
