#include "TAL4Utilities/RunHelpers.h"

#include "TAL4Utilities/FileShared.h"

#include "CoreInterfaces/RunConverter.h"
#include "qlm/Component.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TAL4Utilities {

namespace {

// Display names of the plain fitness functions 0 to 33.
constexpr const char* FitnessNames[34] = {
    "Relative with SR", "Relative/Hits", "Absolute with SR", "Absolute/Hits", "R-square", "MSE", "RMSE", "MAE",
    "RSE", "RRSE", "RAE", "Hits with Penalty", "Sensitivity/Specificity", "Custom", "PPV/NPV", "R-square", "MSE",
    "RMSE", "MAE", "RSE", "RRSE", "RAE", "SSPN", "Number of Hits", "Accuracy", "Squared Accuracy",
    "Correlation Coefficient", "Correlation Coefficient", "Relative MSE", "Relative RMSE", "Relative MAE",
    "Relative RSE", "Relative RRSE", "Relative RAE",
};

}  // namespace

std::string RunHelpers::FitnessFunctionToString(std::int32_t pErrorType)
{
    if (pErrorType >= 0 && pErrorType <= 33) return FitnessNames[pErrorType];
    // The parsimony variants: 34-46 stand for 0-12, 47-66 for 14-33.
    if (pErrorType >= 34 && pErrorType <= 46)
        return std::string(FitnessNames[pErrorType - 34]) + " with Parsimony Pressure";
    if (pErrorType >= 47 && pErrorType <= 66)
        return std::string(FitnessNames[pErrorType - 33]) + " with Parsimony Pressure";
    return {};
}

std::int32_t RunHelpers::GetFitnessFunctionWithParsimony(std::int32_t pFitnessFunction)
{
    if (pFitnessFunction >= 0 && pFitnessFunction <= 12) return pFitnessFunction + 34;
    if (pFitnessFunction >= 14 && pFitnessFunction <= 33) return pFitnessFunction + 33;
    return pFitnessFunction;
}

std::string RunHelpers::GetCategoryPrefix(std::int32_t category)
{
    switch (category) {
    case 0: return "FF";
    case 1: return "CL";
    case 2: return "TS";
    case 3: return "LS";
    default: return {};
    }
}

std::int16_t Versions::GetMajor(const std::string& path)
{
    try {
        const std::string head = FileShared().ReadLines(path, 2);
        if (head.empty()) return 0;
        if (head.find("<VERSION>2.0</VERSION>") != std::string::npos || head.find("<Tarnwik><TAL") != std::string::npos)
            return 2;
        if (head.find("SQLite format 3") != std::string::npos) return 4;
    } catch (...) {
        return 0;
    }
    return OlderRunVersion(path);
}

std::int16_t Versions::OlderRunVersion(const std::string& path)
{
    // Older run files are Jet databases: "Standard Jet DB" (or, for the
    // later Access formats, "Standard ACE DB") from the fifth byte on.
    char head[19] = {};
    {
        // Only a regular file is read: a named pipe would block the reader.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) return 0;
        struct stat st {};
        const bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                          ::read(fd, head, sizeof head) == static_cast<ssize_t>(sizeof head);
        ::close(fd);
        if (!read) return 0;
    }
    const std::string signature(head + 4, 15);
    if (signature != "Standard Jet DB" && signature != "Standard ACE DB") return 0;
    // The version stored in the file's TemplateInfo, read by the converter
    // (created by identifier: this library does not link it). A Jet file
    // is never a current run file, so it answers at most 3, and 3 when its
    // version cannot be read: the conversion then says why.
    try {
        auto reader = qlm::query<CoreInterfaces::IOlderRunVersion>(qlm::createObject("qlmt4Converter.OlderRunVersion"));
        const std::optional<double> version = reader ? reader->TemplateVersion(path) : std::nullopt;
        if (!version || !std::isfinite(*version)) return 3;
        const double rounded = std::nearbyint(*version);  // halves to the even neighbour
        return static_cast<std::int16_t>(std::clamp(rounded, 0.0, 3.0));
    } catch (...) {
        return 3;
    }
}

}  // namespace TAL4Utilities
