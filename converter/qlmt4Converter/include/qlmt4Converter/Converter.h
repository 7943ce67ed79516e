#pragma once
// The run-file converter ("qlmt4Converter.Converter").
//
// Convert copies a run of the older format into newPath, which the caller
// made as a copy of the conversion template (templates/ConversionTemplate.db
// in the data folder). Five copy steps (data sets and labels, template
// information, function set, run parameters, models) run in one
// transaction on the new file; any failure rolls it back, so the new file is
// left as the caller's copy, and the answer is false with the reason in
// pError. After the commit the run is opened through the object model to
// compute what older models lack (gene sizes, tested flags, accuracies) and
// saved; a failure there does not fail the conversion, it leaves a warning
// (Warning) naming what could not be recomputed. Only a converted file that
// does not open as a run at all fails the conversion (the caller removes
// its copy).
//
// Every value goes into the new file bound with its type; no text of the
// older file ever becomes SQL. The database password of older files is the
// setting "OlderRunPassword" of App.config; it never appears in a message.

#include "CoreInterfaces/RunConverter.h"
#include "qlmt4Converter/OlderRunReader.h"
#include "qlm/Object.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace Vellumdb {
class IConnection;
}
namespace TAL4objs {
class Run;
}

namespace qlmt4Converter {

// Older data-set names and the tables of the current format (exact names).
std::string dataSetTable(const std::string& olderName);

class Converter : public qlm::Object, public CoreInterfaces::IRunConverter {
public:
    bool Convert(const std::string& pOldFilePath, const std::string& pNewFilePath, std::string& pError) override;
    std::string Warning() const override { return warning_; }
    bool Recognises(const std::string& path) override { return startsAsOlderRun(path); }

    // The database password of older files: the setting "OlderRunPassword"
    // until set.
    std::string OlderRunPassword() const;
    void setOlderRunPassword(const std::string& RHS) { password_ = RHS; }
    // The function catalogue: the data folder's grammars/templates.xml until
    // set.
    std::string CataloguePath() const;
    void setCataloguePath(const std::string& RHS)
    {
        cataloguePath_ = RHS;
        catalogue_.reset();
    }

    // How the connection to the new file is made: Vellumdb's until set
    // (tests put one of their own in its place).
    using ConnectionFactory = std::function<std::shared_ptr<Vellumdb::IConnection>()>;
    void setConnectionFactory(ConnectionFactory factory) { connectionFactory_ = std::move(factory); }

    // The copy steps, each on the older file's reader and the new file's
    // connection inside the caller's transaction; every error is raised.
    void CopyDataSets(IOlderRunReader& older, Vellumdb::IConnection& target);
    void CopyTemplateInfo(IOlderRunReader& older, Vellumdb::IConnection& target);
    void CopyFunctionSet(IOlderRunReader& older, Vellumdb::IConnection& target);
    void CopyRunParameters(IOlderRunReader& older, Vellumdb::IConnection& target);
    void CopyModels(IOlderRunReader& older, Vellumdb::IConnection& target);

    // The recomputation pass over the committed file; never raises, leaves
    // Warning set when something could not be recomputed. False, with the
    // reason, only when the file does not open as a run at all.
    bool UpdateConvertedRun(const std::string& path, std::string& loadError);

private:
    const std::map<std::int64_t, std::pair<std::string, std::string>>& catalogue();

    std::optional<std::string> password_;
    std::string cataloguePath_;
    std::optional<std::map<std::int64_t, std::pair<std::string, std::string>>> catalogue_;
    std::string warning_;
    ConnectionFactory connectionFactory_;
};

}  // namespace qlmt4Converter
