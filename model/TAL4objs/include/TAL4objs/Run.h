#pragma once
// One open run: the owner of the run's parameter dictionary, function set,
// models collection, training and testing data sets and the connection to
// its run file.
//
// Loading opens the run file, makes the DataSets table when the file lacks
// it, and loads the parameters, the function set, the models and (unless told
// otherwise) the data sets. Saving writes the parts that the IPersistSaveWhat
// code names through that connection, all inside one transaction: a part that
// fails rolls the whole save back, so the file keeps what it held before the
// save (the parts' own transactions are savepoints inside it).
//
// Errors carry the source "TAL4objs" and the numbers of RunErrors; a data set
// whose data file cannot be found reports 41007 with a message naming the
// file the parameters say it came from.

#include "TAL4objs/Dictionary.h"
#include "TAL4objs/FunctionSet.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Types.h"
#include "TALInterfaces/DataSet.h"
#include "TALInterfaces/Lifecycle.h"
#include "TALInterfaces/Reload.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Vellumdb {
class IConnection;
}

namespace TAL4objs {

class Run : public qlm::Object,
            public std::enable_shared_from_this<Run>,
            public TALInterfaces::ICloneable,
            public TALInterfaces::IDisposable,
            public TALInterfaces::IConnectable,
            public TALInterfaces::IPersistable,
            public TALInterfaces::IIsDirty,
            public QLMInterfaces::IReload {
public:
    Run();
    ~Run() override;
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    std::shared_ptr<Models> RunModels() const { return models_; }
    void setRunModels(std::shared_ptr<Models> RHS)
    {
        models_ = std::move(RHS);
        if (models_) models_->SetOwner(this);
    }
    bool IsConverted() const { return converted_; }
    void setIsConverted(bool RHS) { converted_ = RHS; }
    // True when the run's own flag is set or any part (function set, models,
    // parameters, training set, testing set) reports a change.
    bool IsDirty() const override;
    void setIsDirty(bool RHS) override { dirty_ = RHS; }
    // set_gen#ProblemCategory; 10000 when missing.
    std::int32_t ProblemCategory() const;
    // set_ff#ErrorType; 42006 "Run not ready." when missing.
    std::int32_t ErrorType() const;
    void setErrorType(std::int32_t RHS);
    bool HasModels() const { return models_ && models_->HasModels(); }
    std::shared_ptr<TALInterfaces::IDictionary> Parameters() const { return parameters_; }
    void setParameters(std::shared_ptr<TALInterfaces::IDictionary> RHS);
    // The file name of OriginalPath without folder and extension; the let
    // stores run_gen#RunName.
    std::string Name() const;
    void setName(const std::string& RHS);
    std::string Author() const;
    void setAuthor(const std::string& RHS);
    std::string Comments() const;
    void setComments(const std::string& RHS);
    std::string HashCode() const { return hashCode_; }
    void setHashCode(const std::string& RHS) { hashCode_ = RHS; }
    std::string Path() const { return path_; }
    void setPath(const std::string& RHS);
    std::string OriginalPath() const { return originalPath_; }
    void setOriginalPath(const std::string& RHS);
    std::string WorkPath() const;
    void setWorkPath(const std::string& RHS);
    // Made empty on first use.
    std::shared_ptr<TAL4objs::FunctionSet> FunctionSet();
    AlgorithmType Algorithm() const;
    // Head × (MaxArity − 1) + 1 + Head; 6 when that leaves the 32-bit range.
    std::int32_t MaxProgramLength();

    void Init(std::shared_ptr<TALInterfaces::IDictionary> pParameters);
    void SetFunctionSet(std::shared_ptr<TAL4objs::FunctionSet> pFunctionSet);
    void ReadSetsInformation();
    // Attaches the set to this run's file (a set that is not a run-file set
    // is copied into one) and checks it before the previous set goes.
    void SetDataSet(const qlm::ObjectPtr& pDataSet, std::int32_t pSetType);
    void DeleteDataSet(std::int32_t pSetType);
    void InitDataSet(std::int32_t pSetType);
    bool IsExternalData() const;
    bool ContainsSet(std::int32_t pSetType) const { return GetDataSet(pSetType) != nullptr; }
    // The training set for 1, the testing set for any other value.
    qlm::ObjectPtr GetDataSet(std::int32_t pSetType) const;
    // Never raises; outError gets the message of the first check that fails.
    bool IsReadyToRun(std::string& outError);
    void Compact();
    std::shared_ptr<Run> Clone();
    double MaxFitness(std::int32_t pSetType);
    bool Load(const std::string& pPath, bool pLoadDataSets);
    // Saves with a code of IPersistSaveWhat.
    bool Save(const std::string& pPath, std::int32_t pWhat);

    // The open run-file connection (for the model classes).
    std::shared_ptr<Vellumdb::IConnection> Connection() const { return connection_; }

    // ICloneable
    qlm::ObjectPtr CloneObject() override { return Clone(); }
    // TALInterfaces::IDisposable
    void Dispose(bool pIsDisposing) override;
    // IConnectable: Connect opens the run's connection again on the path in
    // `target`; Disconnect closes it.
    void Connect(const qlm::Variant& options, const qlm::Variant& target) override;
    void Disconnect(const qlm::Variant& options) override;
    // IPersistable: pStream is the run file's path; pParams says whether to
    // load the data sets (Load, true when empty) or what to save (Save).
    bool Save(qlm::Variant& pStream, qlm::Variant& pParams) override;
    bool Load(qlm::Variant& pStream, qlm::Variant& pParams) override;
    // IReload: reads the data sets again from the file.
    void Reload() override;

private:
    Vellumdb::IConnection& requireConnection() const;
    qlm::Variant parameterValue(const std::string& key) const;
    bool hasParameter(const std::string& key) const;
    std::string textParameter(const std::string& key) const;
    void rewriteRunSettings();
    void saveParts(std::int32_t what);
    // Raises the save's error with what made a part's write fail.
    [[noreturn]] void raisePartFailure() const;
    void saveDataSet(std::int32_t setType);
    void updateSelected();
    bool loadDataSet(std::int32_t setType);
    std::int32_t readyChecks(std::string& message);

    std::shared_ptr<Models> models_;
    std::shared_ptr<TALInterfaces::IDictionary> parameters_;
    std::shared_ptr<TAL4objs::FunctionSet> functionSet_;
    qlm::ObjectPtr trainingSet_;
    qlm::ObjectPtr testingSet_;
    std::shared_ptr<Vellumdb::IConnection> connection_;
    std::string hashCode_, path_, originalPath_;
    bool dirty_ = false;
    bool converted_ = false;
};

}  // namespace TAL4objs
