#pragma once
// Small file and path services: temporary files, whole text files, the first
// lines of a file, path splitting and the separator character tests.
//
// Paths are native; the path splitters accept "/" and "\" alike as the folder
// separator, and NormalizePath adds "/".

#include "qlm/Object.h"

#include <cstdint>
#include <string>

namespace TAL4Utilities {

// What SaveGridToTextFile reads of a grid.
class IGridText {
public:
    virtual ~IGridText() = default;
    virtual int Rows() const = 0;
    virtual int Cols() const = 0;
    virtual std::string TextMatrix(int row, int col) const = 0;
};

class FileShared : public qlm::Object {
public:
    static constexpr std::int32_t TempFileError = 2600;
    // The longest line a data file may have. The data sets take at most a
    // million columns; a line of that many numbers written in their longest
    // form (24 characters and a separator) is 25 MB, so no real data file
    // comes near it, and a file past it is refused before it fills memory.
    static constexpr std::int64_t MaxLineBytes = std::int64_t(64) << 20;

    // Same as GetTempFilePath.
    std::string GetUniqueTempFilePath();
    // Writes `pContents` and CR LF (nothing for empty contents) to `pPath`.
    void SaveTextFile(const std::string& pContents, const std::string& pPath, bool pDeleteExisting = false);
    // Writes the grid's cells from (pStartRow, pStartCol) on, tab-separated, one line per row.
    void SaveGridToTextFile(const IGridText& pGrid, const std::string& pPath, bool pDeleteExisting = false,
                            int pStartCol = 0, int pStartRow = 0);
    // The whole file; `pOutError` 0 on success, else the error number (53 for a
    // missing file, which is not created).
    std::string GetFileAsString(const std::string& pPath, std::int16_t& pOutError);
    // The user's private temporary folder (created 0700), ending with "/".
    std::string GetTemporaryPath();
    // Creates a new, empty, uniquely named file (mode 0600) in the process's
    // session folder of the private temporary folder and returns its path;
    // raises 2600 when it cannot.
    // The caller removes it when done with it; what is left of the files
    // and folders these make is removed when the process exits.
    std::string GetTempFilePath();
    // A path that does not exist yet, inside a new private folder of its own
    // (mode 0700) in the process's session folder; for callers that must create the
    // file themselves. Raises 2600 when the folder cannot be made.
    std::string GetNewTempFilePath(const std::string& pExtension = "tmp");
    // Writes `pContents` to a new temporary file and returns its path.
    std::string SaveToTempFile(const std::string& pContents);

    std::string PathWithoutFileName(const std::string& pPath);
    std::string FileNameWithoutExtension(const std::string& pFileName);
    std::string FileExtension(const std::string& pPath);
    std::string FileNameFromPath(const std::string& pPath);
    std::string NormalizePath(const std::string& pPath);
    // An ordinary (not hidden) file matches; wildcards * ? [ ] allowed.
    bool FileExists(const std::string& pPath);
    // Asks "Replace the file <name>?" (Yes/No, question icon).
    bool ReplaceFile(const std::string& pFileName);
    bool OpenFile(const std::string& pPath, std::string& pContents);
    std::string ReadFirstLine(const std::string& pPath);
    // Up to `pCount` lines, each followed by a line feed; "" for a missing file
    // or one that is not a regular file. Reading stops before a line longer
    // than MaxLineBytes.
    std::string ReadLines(const std::string& pPath, std::int32_t pCount);
    // Why the file at `pPath` cannot be loaded as a data file: it is not a
    // regular file (a folder, a named pipe, a device; never opened for
    // reading then), or a line of it is longer than MaxLineBytes (reading
    // stops there). "" when neither holds, or when nothing is at the path.
    std::string DataFileProblem(const std::string& pPath);
    // What stands at `pPath` when it is there but is no regular file: "a
    // folder", "a named pipe", "a device" or "a socket"; "" otherwise.
    std::string NotRegularFileKind(const std::string& pPath);
    std::string ReadToEnd(const std::string& pPath);
    bool IsSeparator(const std::string& c);
    bool IsPunctuation(const std::string& c);
};

}  // namespace TAL4Utilities
