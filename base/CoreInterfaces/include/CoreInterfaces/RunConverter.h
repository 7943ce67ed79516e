#pragma once
// The run-file converter as its callers see it, without linking it: the
// workspace creates "qlmt4Converter.Converter" and the run-file version
// check "qlmt4Converter.OlderRunVersion" by identifier and queries these
// interfaces.

#include <optional>
#include <string>

namespace CoreInterfaces {

// Copies a run of the older format into newPath, a copy of the conversion
// template made by the caller; false with the reason in error when it
// cannot (error is left alone on success).
class IRunConverter {
public:
    virtual ~IRunConverter() = default;
    virtual bool Convert(const std::string& oldPath, const std::string& newPath, std::string& error) = 0;
    // After a successful Convert: what the user should be told about the
    // converted run (statistics that could not be recomputed); "" for
    // nothing.
    virtual std::string Warning() const { return {}; }
    // Whether the file starts as a run of a format it converts; one it does
    // not recognise is not offered for conversion.
    virtual bool Recognises(const std::string& /*path*/) { return true; }
};

// The version stored in an older run file's TemplateInfo table; nothing
// when the file cannot be read as an older run file (not one, damaged, or
// a password that does not match).
class IOlderRunVersion {
public:
    virtual ~IOlderRunVersion() = default;
    virtual std::optional<double> TemplateVersion(const std::string& path) = 0;
};

}  // namespace CoreInterfaces
