/*
 * Holds one modelling run in memory and moves it to and from its database file: parameters,
 * function set, models and the two data sets, which work through one shared connection. Load opens
 * that connection and reads the parts in the order they depend on each other; Save writes the
 * chosen parts in one transaction, and a failing part raises so that the others are undone with
 * it. Settings are kept in the parameter dictionary, where a lookup also moves the current entry
 * that the next Value call reads. The readiness checks and the maximum fitness are worked out from
 * these settings.
 */
#include "TAL4objs/Run.h"

#include "TAL4objs/EngineCalls.h"
#include "TAL4objs/ParameterKeys.h"
#include "TAL4objs/Services.h"
#include "Transaction.h"

#include "RunFileFormat/GeneShape.h"
#include "RunFileFormat/SettingLimits.h"
#include "Vellumdb/Vellumdb.h"
#include "qlm/Component.h"
#include "qlm/NumberForm.h"

#include <cmath>
#include <filesystem>
#include <limits>

namespace TAL4objs {

using TALInterfaces::dsTestingSet;
using TALInterfaces::dsTrainingSet;

namespace {

constexpr const char* kDataSetLite = "TAL4DataManager.DataSetLite";
// The limit itself is allowed: 4096 functions pass the readiness check, 4097 do not.
constexpr std::int32_t kMaxDynamicFunctions = 4096;

[[noreturn]] void raiseRun(std::int32_t number, const std::string& description)
{
    qlm::raise(number, kLibrarySource, description);
}

// A connection as the stream argument of the parts' IPersistable.
qlm::Variant streamOf(const std::shared_ptr<Vellumdb::IConnection>& connection)
{
    return qlm::Variant(std::dynamic_pointer_cast<qlm::Object>(connection));
}

// The error_code overload does not throw, so a path that cannot be examined counts as missing, as
// do an empty path and a directory.
bool fileExists(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// The value equals the number (a numeric text counts as its number).
bool equalsNumber(const qlm::Variant& value, double number)
{
    // compare may raise for a value that cannot be set against a number; that counts as unequal,
    // so callers need no check of their own.
    try {
        return value.compare(qlm::Variant(number)) == 0;
    } catch (const qlm::Error&) {
        return false;
    }
}

// stream and params are taken by value because the part's Save and Load want variants they can
// refer to and change. A part that fails may answer false instead of raising, so the caller has to
// test the result.
bool persist(const qlm::ObjectPtr& part, bool save, qlm::Variant stream, qlm::Variant params)
{
    auto persistable = qlm::require<TALInterfaces::IPersistable>(part, "IPersistable");
    return save ? persistable->Save(stream, params) : persistable->Load(stream, params);
}

// query is used, not require, so that a set without IDisposable or an empty slot is passed over.
// Dispose depends on this when the run has no testing set.
void disposeSet(const qlm::ObjectPtr& set, bool isDisposing)
{
    if (auto disposable = qlm::query<TALInterfaces::IDisposable>(set)) disposable->Dispose(isDisposing);
}

}  // namespace

// The models get a plain pointer to the run, since no shared_ptr owns it while it is being
// constructed; Models::Load falls back on that owner when it is given no run. InitServices is
// paired with ReleaseServices in the destructor.
Run::Run()
{
    auto parameters = std::make_shared<Dictionary>();
    parameters->Init(200, 50);
    parameters_ = parameters;
    models_ = std::make_shared<Models>();
    models_->SetOwner(this);
    Utility::InitServices();
    dirty_ = false;
}

// An exception that leaves a destructor ends the program, so whatever Dispose raises is dropped
// here. The services are released last, after the run's parts have been let go.
Run::~Run()
{
    parameters_.reset();
    trainingSet_.reset();
    testingSet_.reset();
    functionSet_.reset();
    models_.reset();
    try {
        Dispose(true);
    } catch (...) {
    }
    Utility::ReleaseServices();
}

// Raises error 91 instead of using a null pointer when the run has not been loaded yet or has been
// disposed of.
Vellumdb::IConnection& Run::requireConnection() const
{
    if (!connection_) qlm::raise(91, kLibrarySource, "Object variable not set");
    return *connection_;
}

qlm::Variant Run::parameterValue(const std::string& key) const
{
    if (!parameters_) qlm::raise(91, kLibrarySource, "Object variable not set");
    return parameters_->GetValue(key).Value;
}

// FindOrdinal also makes the found entry the dictionary's current one, and the
// parameters_->Value() calls that follow a hasParameter read that entry. Keep the two together: a
// lookup of another key in between would make Value return the wrong setting. Without a dictionary
// the answer is false.
bool Run::hasParameter(const std::string& key) const { return parameters_ && parameters_->FindOrdinal(key); }

std::string Run::textParameter(const std::string& key) const
{
    return hasParameter(key) ? parameters_->Value().Value.toText() : std::string();
}

// ---- properties -------------------------------------------------------------

bool Run::IsDirty() const
{
    if (dirty_) return true;
    // The field is tested directly, because FunctionSet() would create an empty set just to ask
    // it.
    if (functionSet_ && functionSet_->IsDirty()) return true;
    if (models_ && models_->IsDirty()) return true;
    for (const qlm::ObjectPtr& part : {std::dynamic_pointer_cast<qlm::Object>(parameters_), trainingSet_, testingSet_})
        if (auto flag = qlm::query<TALInterfaces::IIsDirty>(part); flag && flag->IsDirty()) return true;
    return false;
}

// A run without this setting answers 10000, whereas ErrorType raises, so code that only compares
// categories also works on a run whose parameters are incomplete.
std::int32_t Run::ProblemCategory() const
{
    if (!hasParameter(keys::set_gen::ProblemCategory.key)) return 10000;
    return parameters_->Value().Value.toInt32();
}

std::int32_t Run::ErrorType() const
{
    if (!hasParameter(keys::set_ff::ErrorType.key)) raiseRun(ErrTypeofErrorNotFound, "Run not ready.");
    return parameters_->Value().Value.toInt32();
}

void Run::setErrorType(std::int32_t RHS) { setParameter(*parameters_, keys::set_ff::ErrorType, RHS); }

void Run::setParameters(std::shared_ptr<TALInterfaces::IDictionary> RHS)
{
    parameters_ = std::move(RHS);
    dirty_ = true;
}

std::string Run::Name() const
{
    auto files = Utility::FileShared();
    return files->FileNameWithoutExtension(files->FileNameFromPath(originalPath_));
}

void Run::setName(const std::string& RHS) { setParameter(*parameters_, keys::run_gen::RunName, RHS); }
std::string Run::Author() const { return textParameter(keys::run_gen::Author.key); }
void Run::setAuthor(const std::string& RHS) { setParameter(*parameters_, keys::run_gen::Author, RHS); }
std::string Run::Comments() const { return textParameter(keys::run_gen::Comments.key); }
void Run::setComments(const std::string& RHS) { setParameter(*parameters_, keys::run_gen::Comments, RHS); }
std::string Run::WorkPath() const { return textParameter(keys::data::WorkPath.key); }
void Run::setWorkPath(const std::string& RHS) { setParameter(*parameters_, keys::data::WorkPath, RHS); }

void Run::setPath(const std::string& RHS)
{
    if (RHS == path_) return;
    path_ = RHS;
    dirty_ = true;
}

void Run::setOriginalPath(const std::string& RHS)
{
    if (RHS != originalPath_) {
        originalPath_ = RHS;
        dirty_ = true;
    }
    // Done even when the path is unchanged, so that the WorkPath setting matches originalPath_
    // again if setWorkPath or newly loaded parameters had set it apart.
    setWorkPath(RHS);
}

// Makes an empty set on first use, so callers need not test for null. It can therefore change the
// run and is not const, and neither is MaxProgramLength, which calls it.
std::shared_ptr<TAL4objs::FunctionSet> Run::FunctionSet()
{
    if (!functionSet_) functionSet_ = std::make_shared<TAL4objs::FunctionSet>();
    return functionSet_;
}

// Only an NCuse equal to 1, as a number or as the text 1, selects the algorithm with random
// constants. A missing setting or another value gives atBasic.
AlgorithmType Run::Algorithm() const
{
    return hasParameter(keys::set_ncs::NCuse.key) && equalsNumber(parameters_->Value().Value, 1) ? atBasicRand
                                                                                                 : atBasic;
}

// The length of one gene, from the head size and the largest arity in the function set. It is held
// in 64 bits and checked, because a huge head size would otherwise be cut down to a wrong 32-bit
// number without notice.
std::int32_t Run::MaxProgramLength()
{
    const std::int64_t length =
        RunFileFormat::geneShape(parameterValue(keys::set_gen::Head.key).toInt32(), FunctionSet()->MaxArity())
            .geneLength();
    if (length > std::numeric_limits<std::int32_t>::max() || length < std::numeric_limits<std::int32_t>::min())
        qlm::raise(qlm::errc::Overflow, kLibrarySource, "Overflow");
    return static_cast<std::int32_t>(length);
}

// With no dictionary given, the run keeps the one it has. The function set is dropped so that the
// next FunctionSet() call makes a fresh one, which Load then fills. Unlike setParameters, this
// does not mark the run as changed.
void Run::Init(std::shared_ptr<TALInterfaces::IDictionary> pParameters)
{
    if (pParameters) parameters_ = std::move(pParameters);
    functionSet_.reset();
}

void Run::SetFunctionSet(std::shared_ptr<TAL4objs::FunctionSet> pFunctionSet) { functionSet_ = std::move(pFunctionSet); }

// ---- data sets --------------------------------------------------------------

void Run::InitDataSet(std::int32_t pSetType)
{
    // Any other type is ignored and leaves both slots as they are.
    if (pSetType != dsTrainingSet && pSetType != dsTestingSet) return;
    auto set = qlm::createObject(kDataSetLite);
    (pSetType == dsTrainingSet ? trainingSet_ : testingSet_) = set;
    auto constructor = qlm::require<TALInterfaces::IConstructor>(set, "IConstructor");
    // The set is bound to the connection held at this moment. Once connection_ points to a new
    // object, as in Reload, sets made earlier have to be made again.
    constructor->Init({streamOf(connection_), qlm::Variant(pSetType)});
}

// Any type other than dsTrainingSet gives the testing set, which is null when the run has none.
qlm::ObjectPtr Run::GetDataSet(std::int32_t pSetType) const
{
    return pSetType == dsTrainingSet ? trainingSet_ : testingSet_;
}

bool Run::IsExternalData() const
{
    return hasParameter(keys::data::load_data.key) && equalsNumber(parameters_->Value().Value, 0);
}

// Copies the sizes reported by the loaded sets into the parameters, where readyChecks and
// MaxFitness read them. A slot without a set leaves its settings untouched. UseTestSet is only
// ever set to 1 here; DeleteDataSet puts it back to 0.
void Run::ReadSetsInformation()
{
    if (auto training = qlm::query<TALInterfaces::IDataSet>(trainingSet_)) {
        setParameter(*parameters_, keys::data::train_Samples, training->Rows());
        setParameter(*parameters_, keys::data::train_TerminalCount, training->TerminalCount());
    }
    if (auto testing = qlm::query<TALInterfaces::IDataSet>(testingSet_)) {
        setParameter(*parameters_, keys::data::test_Samples, testing->Rows());
        setParameter(*parameters_, keys::data::test_TerminalCount, testing->TerminalCount());
        setParameter(*parameters_, keys::data::UseTestSet, 1);
    }
    if (ProblemCategory() == TALInterfaces::pcTimeSeriesPrediction) {
        // For a time series the training set must exist, since it also carries the series' layout
        // as text properties. tsIsTesting follows from the testing sample count: a text of 12
        // stores 1, a text of 0 stores 0.
        auto training = qlm::require<TALInterfaces::IDataSet>(trainingSet_, "IDataSet");
        const std::string embedding = training->GetProperty("EmbeddingDimension");
        const std::string delay = training->GetProperty("DelayTime");
        const std::string testing = training->GetProperty("TestingSamples");
        setParameter(*parameters_, keys::set_gen::tsEmbeddDim, embedding);
        setParameter(*parameters_, keys::set_gen::tsDelayTime, delay);
        setParameter(*parameters_, keys::set_gen::tsTestSamples, testing);
        setParameter(*parameters_, keys::set_gen::tsIsTesting, qlm::Variant(testing).toDouble() > 0 ? 1 : 0);
    }
}

// Takes three kinds of set, tried in this order: one that connects to a path, one that works on
// the run file, and one held in memory. For the last kind the run keeps the copy it makes, not
// pDataSet. A type other than dsTrainingSet counts as the testing set.
void Run::SetDataSet(const qlm::ObjectPtr& pDataSet, std::int32_t pSetType)
{
    const std::int32_t setType = pSetType == dsTrainingSet ? dsTrainingSet : dsTestingSet;
    auto given = qlm::require<TALInterfaces::IDataSet>(pDataSet, "IDataSet");
    // Attach first: the previous set stays until the new one is known to work.
    qlm::ObjectPtr attached;
    if (auto connectable = qlm::query<TALInterfaces::IConnectable>(pDataSet)) {
        connectable->Connect(qlm::Variant(path_), qlm::Variant(0));
        attached = pDataSet;
    } else if (qlm::query<TALInterfaces::IConstructor>(pDataSet)) {
        // A run-file set: it works on this run's file from now on.
        qlm::require<TALInterfaces::IConstructor>(pDataSet, "IConstructor")
            ->Init({streamOf(connection_), qlm::Variant(setType)});
        // Init binds the set to the file; loading it here shows that its rows can be read before
        // the old set is given up.
        if (!persist(pDataSet, false, streamOf(connection_), qlm::Variant(setType)))
            raiseRun(ErrReloadingDataSet, "The data set could not be read from the run file.");
        attached = pDataSet;
    } else {
        // A set held in memory is copied into the run file's table.
        requireConnection();
        auto copy = qlm::createObject(kDataSetLite);
        qlm::require<TALInterfaces::IConstructor>(copy, "IConstructor")
            ->Init({streamOf(connection_), qlm::Variant(setType)});
        auto copySet = qlm::require<TALInterfaces::IDataSet>(copy, "IDataSet");
        copySet->SetData(pDataSet, setType);
        // The copy is judged by its size. If 100 rows were given and the copy reports 99, it is
        // not taken into the slot.
        if (copySet->Rows() != given->Rows() || copySet->Columns() != given->Columns())
            raiseRun(ErrReloadingDataSet, "The data set could not be written to the run file.");
        attached = copy;
    }
    auto set = qlm::require<TALInterfaces::IDataSet>(attached, "IDataSet");
    // Both numbers are read before the slot changes, so a set that raises here leaves the run with
    // its previous set and settings.
    const std::int32_t rows = set->Rows();
    const std::int32_t terminals = set->TerminalCount();

    qlm::ObjectPtr& slot = setType == dsTrainingSet ? trainingSet_ : testingSet_;
    // The same set may be given again, and disposing it then would ruin the one about to be
    // stored.
    if (slot && slot != attached) disposeSet(slot, true);
    slot = attached;
    if (setType == dsTrainingSet) {
        setParameter(*parameters_, keys::data::train_Samples, rows);
        setParameter(*parameters_, keys::data::train_TerminalCount, terminals);
    } else {
        setParameter(*parameters_, keys::data::test_Samples, rows);
        setParameter(*parameters_, keys::data::test_TerminalCount, terminals);
        setParameter(*parameters_, keys::data::UseTestSet, 1);
    }
    dirty_ = true;
}

// Works on the testing set only; a request for another type does nothing. Clear comes before the
// reset because it needs the set. With UseTestSet at 0, once saved, the next Load does not look
// for testing data.
void Run::DeleteDataSet(std::int32_t pSetType)
{
    if (pSetType != dsTestingSet) return;
    qlm::require<TALInterfaces::IDataSet>(testingSet_, "IDataSet")->Clear();
    setParameter(*parameters_, keys::data::test_Samples, 0);
    setParameter(*parameters_, keys::data::test_TerminalCount, 0);
    setParameter(*parameters_, keys::data::UseTestSet, 0);
    testingSet_.reset();
    dirty_ = true;
}

// ---- readiness and maximum fitness ------------------------------------------

std::int32_t Run::readyChecks(std::string& message)
{
    // Each check runs on its own: a check that raises counts as an error
    // still pending and the next check goes on. 1: failed with a message.
    bool pending = false;
    // A check that fails returns true and ends readyChecks with 1. A check that raises sets
    // pending and lets the following ones run, so the best result left is 2. A run without an
    // ErrorType, for example, raises in the selection range check and ends with 2.
    auto attempt = [&](auto&& check) {
        try {
            return check();
        } catch (const std::exception&) {
            pending = true;
            return false;
        }
    };
    // Once a check has raised, later messages are held back. A result of 1 can therefore come with
    // an empty message.
    auto fail = [&](const std::string& text) {
        if (!pending) message = text;
        return true;
    };

    // 0. The size settings, within the ranges the settings panel keeps them
    // in: a damaged or hand-edited file may hold any number, and the run
    // panel sizes its charts and the engine its population from them. A
    // setting the run does not hold is left to the steps that need it.
    bool failed = attempt([&] {
        namespace limits = RunFileFormat::limits;
        auto outside = [&](const RunFileFormat::SettingLimit& limit, std::int64_t maximum) {
            if (!hasParameter(limit.key)) return false;
            const qlm::Variant value = parameters_->Value().Value;
            const std::string text = value.toText();
            // Text that is no number becomes NaN, for which both range comparisons are false, so
            // it is reported like a number out of range. The floor test below does the same for a
            // fraction such as 12.5.
            const double number = qlm::number::isNumeric(text) ? value.toDouble() : std::nan("");
            if (number >= static_cast<double>(limit.minimum) && number <= static_cast<double>(maximum) &&
                number == std::floor(number))
                return false;
            return fail(RunFileFormat::outOfRangeMessage(limit, text, maximum));
        };
        // The || stops at the first setting out of range. Checking on would let a later setting
        // overwrite the message.
        if (outside(limits::Genes, limits::Genes.maximum) || outside(limits::Head, limits::Head.maximum) ||
            outside(limits::Chromosomes, limits::Chromosomes.maximum))
            return true;
        if (Algorithm() == atBasicRand) {
            const bool logic = ProblemCategory() == TALInterfaces::pcLogicSynthesis;
            if (outside(limits::ConstantsPerGene,
                        logic ? limits::kLogicConstantsPerGene : limits::ConstantsPerGene.maximum))
                return true;
        }
        // The samples, at most the rows of their data set when it is loaded
        // (a time series counts its records its own way).
        const bool series = ProblemCategory() == TALInterfaces::pcTimeSeriesPrediction;
        // With 100 rows loaded the upper limit is 100, so a setting of 120 samples is refused. An
        // empty set gives 1, not 0.
        auto rowsOf = [&](const qlm::ObjectPtr& set, const RunFileFormat::SettingLimit& limit) {
            auto data = qlm::query<TALInterfaces::IDataSet>(set);
            if (!data || series) return limit.maximum;
            return std::max<std::int64_t>(1, data->Rows());
        };
        if (trainingSet_ && outside(limits::TrainingSamples, rowsOf(trainingSet_, limits::TrainingSamples))) return true;
        if (testingSet_ && !series && outside(limits::TestingSamples, rowsOf(testingSet_, limits::TestingSamples)))
            return true;
        return false;
    });
    if (failed) return 1;

    // 1. Random numerical constants.
    failed = attempt([&] {
        if (!equalsNumber(parameterValue(keys::set_ncs::NCuse.key), 1)) return false;
        // An NCtype whose text is 0 asks for integer constants, and each bound must then fit a
        // 32-bit integer as well.
        const bool integers = parameterValue(keys::set_ncs::NCtype.key).toText() == "0";
        auto bound = [&](const ParameterKey& key, const char* text) {
            const std::string value = parameterValue(key.key).toText();
            if (!qlm::number::isNumeric(value)) return fail(std::string(text) + value);
            if (integers) {
                try {
                    (void)qlm::Variant(value).toInt32();
                } catch (const qlm::Error&) {
                    // The bound cannot be an integer constant: the nearest limit
                    // is stored instead, with the key's own type code.
                    const double limit = qlm::Variant(value).toDouble() >= 0
                                             ? double(std::numeric_limits<std::int32_t>::max())
                                             : double(std::numeric_limits<std::int32_t>::min());
                    // This check changes the run. With integer constants a bound of 3000000000 is
                    // stored as 2147483647 and one of -3000000000 as -2147483648, and the check
                    // goes on without a message.
                    setParameter(*parameters_, key, limit);
                }
            }
            return false;
        };
        if (bound(keys::set_ncs::NClbound, "The Random Constants Lower Bound is invalid: ")) return true;
        if (bound(keys::set_ncs::NCubound, "The Random Constants Upper Bound is invalid: ")) return true;
        // Read again from the parameters because bound may have replaced the values. Integer
        // bounds of 3000000000 and 4000000000 are both 2147483647 by now, and equal bounds pass.
        const double lower = parameterValue(keys::set_ncs::NClbound.key).toDouble();
        const double upper = parameterValue(keys::set_ncs::NCubound.key).toDouble();
        if (upper < lower)
            return fail("The value of the Random Constants Upper Bound\r\nis lower than the value of the Lower Bound.");
        return false;
    });
    if (failed) return 1;

    // 2. The rounding threshold of classification runs.
    failed = attempt([&] {
        if (ProblemCategory() != TALInterfaces::pcClassification) return false;
        const std::string value = parameterValue(keys::set_ff::Threshold.key).toText();
        if (!qlm::number::isNumeric(value)) return fail("The 0/1 Rounding Threshold is invalid: " + value);
        return false;
    });
    if (failed) return 1;

    // 3. and 4. The function set.
    failed = attempt([&] {
        if (!FunctionSet()->HasSelectedFunctions())
            return fail("Empty function set. Please choose a set of functions for modeling your data.");
        return false;
    });
    if (failed) return 1;
    failed = attempt([&] {
        if (FunctionSet()->DynamicFunctionsCount() > kMaxDynamicFunctions)
            return fail("Invalid Function Set. Please reduce the number of functions or its weights.");
        return false;
    });
    if (failed) return 1;

    // 5. The selection range of the fitness functions that have one.
    failed = attempt([&] {
        const std::int32_t errorType = ErrorType();
        if (errorType != TALInterfaces::etRelativeWithSR && errorType != TALInterfaces::etAbsoluteWithSR) return false;
        const double range = parameterValue(keys::set_ff::SelectionRange.key).toDouble();
        const double precision = parameterValue(keys::set_ff::Precision.key).toDouble();
        // Equal values fail too: a range of 0.01 with a precision of 0.01 leaves the run not
        // ready.
        if (range <= precision) return fail("The Selection Range must be greater than the Precision.");
        return false;
    });
    if (failed) return 1;
    return pending ? 2 : 0;
}

// A result of 2 also means not ready, but brings no message: outError then keeps what the caller
// had put in it. Callers that show it should set it beforehand.
bool Run::IsReadyToRun(std::string& outError)
{
    try {
        std::string message;
        const std::int32_t result = readyChecks(message);
        if (result == 1 && !message.empty()) outError = message;
        return result == 0;
    } catch (...) {
        return false;
    }
}

// The result depends on the sample count of the chosen set and on the error type, selection range
// and parsimony settings, each taken as 0 when missing. Any type other than dsTrainingSet is
// treated as testing.
double Run::MaxFitness(std::int32_t pSetType)
{
    const bool training = pSetType == TALInterfaces::dsTrainingSet;
    std::int32_t samples = 0;
    if (training) {
        samples = parameterValue(keys::data::train_Samples.key).toInt32();
    } else if (ProblemCategory() == TALInterfaces::pcTimeSeriesPrediction) {
        // For a time series the testing samples are the extra rows of the training set, not the
        // test_Samples setting. When there are none, the engine is given -1, not 0.
        auto extra = qlm::require<TALInterfaces::IExtraSet>(trainingSet_, "IExtraSet");
        samples = extra->ExtraRows();
        if (samples < 1) samples = -1;
    } else {
        samples = parameterValue(keys::data::test_Samples.key).toInt32();
    }
    const std::int32_t errorType = hasParameter(keys::set_ff::ErrorType.key) ? parameters_->Value().Value.toInt32() : 0;
    const double range =
        hasParameter(keys::set_ff::SelectionRange.key) ? parameters_->Value().Value.toDouble() : 0.0;
    const std::int32_t parsimony =
        hasParameter(keys::set_ff::WithParsimony.key) ? parameters_->Value().Value.toInt32() : 0;
    if (errorType != TALInterfaces::etCustom) return EngineCalls().MaximumFitness(samples, range, errorType, parsimony);
    // The maximum of a custom fitness function is not asked of the engine but read from the run's
    // settings, separately for training and testing. A missing or non-numeric setting gives 0.
    const ParameterKey& key = training ? keys::set_ff::CFFTrainMaxFitness : keys::set_ff::CFFTestMaxFitness;
    if (!hasParameter(key.key)) return 0.0;
    const qlm::Variant value = parameters_->Value().Value;
    return value.isNumeric() ? value.toDouble() : 0.0;
}

// ---- loading ------------------------------------------------------------------

bool Run::Load(const std::string& pPath, bool pLoadDataSets)
{
    qlm::Variant stream(pPath), params(pLoadDataSets);
    return Load(stream, params);
}

// InitDataSet replaces the set in the slot before anything is read, so after a false the slot
// holds a set that was not loaded. Load drops a testing set in that state.
bool Run::loadDataSet(std::int32_t setType)
{
    InitDataSet(setType);
    return persist(GetDataSet(setType), false, streamOf(connection_), qlm::Variant(setType));
}

// A file that is missing or does not open gives false; later failures are raised. The order of the
// steps matters: models are built on the run's parameters and functions, and the UseTestSet
// parameter decides whether a testing set is read. An empty pParams means that the data sets are
// loaded too.
bool Run::Load(qlm::Variant& pStream, qlm::Variant& pParams)
{
    std::string message;
    try {
        const bool loadSets = pParams.isEmpty() ? true : pParams.toBool();
        setPath(pStream.toText());
        Logger::WriteLog("IPersistable_Load", "Before Init");
        Init(nullptr);
        // The handler below asks for the first failure, and one left over from earlier work would
        // be reported as the cause of this load's error.
        Vellumdb::clearFailures();
        // A path that names no file is not created here.
        if (!fileExists(path_)) return false;
        connection_ = Vellumdb::createConnection();
        if (!connection_->Open(path_)) return false;

        if (!connection_->TableExists("DataSets")) {
            // The table and its two rows are written together. A table left behind without its
            // rows would pass the test above on the next load and never be filled.
            Transaction transaction(*connection_);
            connection_->Execute("CREATE TABLE DataSets (DataSetId NUMERIC, DataSetName TEXT, TableName TEXT)");
            connection_->Execute(
                "INSERT INTO DataSets (DataSetId, DataSetName, TableName) VALUES (1, 'Training Set', 'TrainingSet')");
            connection_->Execute(
                "INSERT INTO DataSets (DataSetId, DataSetName, TableName) VALUES (2, 'Testing Set', 'TestingSet')");
            transaction.commit();
        }

        Logger::WriteLog("IPersistable_Load", "Load Parameters");
        if (!persist(std::dynamic_pointer_cast<qlm::Object>(parameters_), false, streamOf(connection_), qlm::Variant(0)))
            raiseRun(ErrParametersNotReady, "Parameters not ready.");
        Logger::WriteLog("IPersistable_Load", "Load FunctionSet");
        if (!persist(FunctionSet(), false, streamOf(connection_), qlm::Variant(0))) raiseRun(ErrLoadingEvxFile, "Invalid Run.");
        Logger::WriteLog("IPersistable_Load", "Load Models");
        // A run whose models cannot all be read does not open: a later save
        // would make the loss permanent.
        models_->SetOwner(this);
        // The run is passed along when a shared_ptr holds it. Otherwise the lock gives null and
        // Models::Load uses the owner set just above.
        if (!persist(models_, false, streamOf(connection_), qlm::Variant(qlm::ObjectPtr(weak_from_this().lock()))))
            raiseRun(ErrLoadingEvxFile, "Invalid Run.");

        if (loadSets) {
            // The text is prepared before each set is read, because the handler cannot tell which
            // of the two files was being looked for. It is used only when ErrDataSetFileMissing
            // arrives.
            auto movedMessage = [&](const char* which, const ParameterKey& key) {
                if (!hasParameter(key.key)) return;
                message = std::string("The ") + which + " data file was moved or renamed.\r\nPlease locate the file and move it to: \r\n\r\n" +
                          qlm::outsideText(parameters_->Value().Value.toText());
            };
            movedMessage("training", keys::data::train_Path);
            Logger::WriteLog("IPersistable_Load", "InitDataSet dsTrainingSet");
            Logger::WriteLog("IPersistable_Load", "Load dsTrainingSet");
            if (!loadDataSet(dsTrainingSet)) raiseRun(ErrLoadingEvxFile, "Invalid Run.");
            // A testing set that answers false is dropped and the run still opens, whereas the
            // same answer from the training set ends the load. An error raised while reading
            // either one goes to the handler.
            if (equalsNumber(parameterValue(keys::data::UseTestSet.key), 1)) {
                movedMessage("testing", keys::data::test_Path);
                if (!loadDataSet(dsTestingSet)) testingSet_.reset();
            }
        }
        // setPath marks the run as changed when the path is new, but a run just read matches its
        // file.
        dirty_ = false;
        return true;
    } catch (const qlm::Error& e) {
        Logger::WriteLog("IPersistable_Load", e.source() + " " + e.description());
        // The handler goes from the most specific cause to the least: a missing data file, damaged
        // stored values, the connection's first failure, and last the plain message.
        if (e.number() == ErrDataSetFileMissing) raiseRun(ErrDataSetFileMissing, message);
        // A data set whose stored values are damaged names them.
        if (e.number() == kStoredDataDamaged) raiseRun(ErrLoadingEvxFile, e.description());
        // A part that could not read the file says why through the file's
        // connection (a missing table, a damaged page).
        if (const Vellumdb::Failure cause = Vellumdb::firstFailure(); cause.number != 0 && !cause.description.empty())
            raiseRun(ErrLoadingEvxFile, cause.description);
        raiseRun(ErrLoadingEvxFile, "Invalid Run.");
    } catch (const std::exception& e) {
        Logger::WriteLog("IPersistable_Load", e.what());
        raiseRun(ErrLoadingEvxFile, "Invalid Run.");
    }
}

// ---- saving -------------------------------------------------------------------

bool Run::Save(const std::string& pPath, std::int32_t pWhat)
{
    qlm::Variant stream(pPath), params(pWhat);
    return Save(stream, params);
}

// Leaves one row in RunSettings, holding default when there is no hash code. The transaction
// covers just these two statements, and a failure in them is ignored so that the parts are still
// saved.
void Run::rewriteRunSettings()
{
    if (!connection_) return;
    try {
        Transaction transaction(*connection_);
        connection_->Execute("DELETE FROM RunSettings;");
        connection_->Execute("INSERT INTO RunSettings (HashCode) VALUES (?);",
                             {qlm::Variant(hashCode_.empty() ? std::string("default") : hashCode_)});
        transaction.commit();
    } catch (...) {
    }
}

void Run::saveDataSet(std::int32_t setType)
{
    const qlm::ObjectPtr& set = GetDataSet(setType);
    if (!persist(set, true, streamOf(connection_), qlm::Variant(setType))) raisePartFailure();
}

void Run::raisePartFailure() const
{
    // The parts answer a failed write with false; the run file's connection
    // still knows why.
    const Vellumdb::Failure cause = Vellumdb::firstFailure();
    // A full disk gets a message naming the folder, which the user can act on. Other causes pass
    // on the connection's own description.
    if (cause.number == Vellumdb::kDiskFull) {
        const std::string folder = std::filesystem::path(path_).parent_path().string();
        raiseRun(ErrSavingRun, "The disk that holds " + qlm::outsideText(folder) + " is full.");
    }
    raiseRun(ErrSavingRun, cause.description);
}

// Stores which model is selected without rewriting the models. Rows are matched on ModelIndex,
// where Models::Save puts a model's Id; the Id column holds a row counter instead. With model 3
// selected, rows with ModelIndex 3 get 1 and the others 0. When no model is selected, the rows
// stay as they are.
void Run::updateSelected()
{
    const auto id = models_ ? models_->FirstSelectedId() : std::nullopt;
    if (!id) return;
    requireConnection().Execute("UPDATE Models SET Selected = 1 WHERE [ModelIndex] = ?;", {qlm::Variant(*id)});
    requireConnection().Execute("UPDATE Models SET Selected = 0 WHERE [ModelIndex] <> ?;", {qlm::Variant(*id)});
}

void Run::saveParts(std::int32_t what)
{
    auto parameters = [&] {
        if (!persist(std::dynamic_pointer_cast<qlm::Object>(parameters_), true, streamOf(connection_), qlm::Variant(0)))
            raisePartFailure();
    };
    auto functionSet = [&] {
        if (!persist(FunctionSet(), true, streamOf(connection_), qlm::Variant(0))) raisePartFailure();
    };
    // pwModels alone passes true, so saving an emptied collection also empties the model tables.
    // The other choices skip the models when the run has none and leave those tables alone.
    auto models = [&](bool evenWhenEmpty) {
        if (!evenWhenEmpty && !HasModels()) return;
        if (!persist(models_, true, streamOf(connection_), qlm::Variant(0))) raisePartFailure();
    };
    auto training = [&] { saveDataSet(dsTrainingSet); };
    auto testing = [&] {
        if (testingSet_) saveDataSet(dsTestingSet);
    };
    // A value outside these cases writes no part, so Save then touches only RunSettings.
    switch (what) {
    case pwAll: parameters(); functionSet(); models(false); training(); testing(); break;
    case pwParameters: parameters(); break;
    case pwFunctionSet: functionSet(); break;
    case pwModels: models(true); break;
    case pwTrainingSet: training(); break;
    case pwTestingSet: testing(); break;
    case pwAllSets: training(); testing(); break;
    case pwAllMinusSets: parameters(); functionSet(); models(false); break;
    case pwAllMinusSetsModels: parameters(); functionSet(); break;
    case pwModelsAndParams: parameters(); models(false); break;
    case pwModelsUpdateSelected: updateSelected(); break;
    default: break;
    }
}

bool Run::Save(qlm::Variant& pStream, qlm::Variant& pParams)
{
    // An empty pParams raises here, whereas Load takes it as a request for everything.
    if (pParams.isEmpty()) qlm::raise(ErrParametersNotReady, "", "lWhat is empty.");
    const std::int32_t what = pParams.toInt32();
    setPath(pStream.toText());
    // One transaction around the whole save: the parts' own transactions are
    // savepoints in it, and a part that fails takes the others back with it.
    Vellumdb::clearFailures();
    Transaction transaction(requireConnection());
    try {
        rewriteRunSettings();
        saveParts(what);
        transaction.commit();
    } catch (...) {
        // Models::Save clears its own change flags when its inner transaction ends, before a later
        // part can fail and undo its rows. Without this line IsDirty could then answer false for
        // unsaved models.
        dirty_ = true;  // the run still differs from its file
        throw;
    }
    // The sets' flags are cleared once their rows are in the file for good.
    const bool training = what == pwAll || what == pwTrainingSet || what == pwAllSets;
    // A save that leaves a set out, such as pwAllMinusSets, must not clear that set's flag, or
    // IsDirty would stop reporting its unsaved rows.
    const bool testing = what == pwAll || what == pwTestingSet || what == pwAllSets;
    for (const auto& [saved, set] : {std::pair{training, trainingSet_}, std::pair{testing, testingSet_}})
        if (auto flag = qlm::query<TALInterfaces::IIsDirty>(set); saved && flag) flag->setIsDirty(false);
    return true;
}

// ---- clone, reload, compact, dispose -------------------------------------------

std::shared_ptr<Run> Run::Clone()
{
    // The copy is made from the file, not from the objects, so everything in memory has to be
    // written first.
    if (!Save(path_, pwAll)) return nullptr;
    const std::string copyPath = Utility::FileShared()->GetUniqueTempFilePath();
    // The file is closed while it is copied and then opened again through the same connection
    // object, so data sets bound to it need not be made anew as they are in Reload.
    Disconnect(qlm::Variant(0));
    std::filesystem::copy_file(path_, copyPath, std::filesystem::copy_options::overwrite_existing);
    Connect(qlm::Variant(), qlm::Variant(path_));
    auto copy = std::make_shared<Run>();
    if (!copy->Load(copyPath, true)) return nullptr;
    return copy;
}

void Run::Connect(const qlm::Variant& /*options*/, const qlm::Variant& target)
{
    requireConnection().Open(target.toText());
}

// Closes the connection but keeps the object, which Connect needs: it reopens the existing one and
// raises error 91 when there is none.
void Run::Disconnect(const qlm::Variant& /*options*/)
{
    if (connection_) connection_->Close();
}

// Replaces the connection and reads the data sets again, since the old ones are bound to the
// closed connection. Parameters, functions and models stay as they are in memory. Whether a
// testing set is read depends on the run holding one now, not on UseTestSet.
void Run::Reload()
{
    auto& old = requireConnection();
    old.Close();
    connection_ = Vellumdb::createConnection();
    connection_->Open(path_);
    const bool hadTesting = testingSet_ != nullptr;
    if (!loadDataSet(dsTrainingSet)) raiseRun(ErrReloadingDataSet, "");
    if (hadTesting && !loadDataSet(dsTestingSet)) raiseRun(ErrReloadingDataSet, "");
}

void Run::Compact()
{
    if (connection_ && connection_->State() == 1) connection_->Execute("VACUUM");
}

// Lets go of the file and of each part. The destructor calls this after it has reset the parts, so
// the steps have to accept empty members. Afterwards a required setting or the connection raises
// error 91, while hasParameter answers false.
void Run::Dispose(bool pIsDisposing)
{
    Disconnect(qlm::Variant(0));
    disposeSet(trainingSet_, pIsDisposing);
    disposeSet(testingSet_, pIsDisposing);
    trainingSet_.reset();
    testingSet_.reset();
    functionSet_.reset();
    models_.reset();
    parameters_.reset();
    if (connection_) {
        connection_->Close();
        connection_.reset();
    }
}

}  // namespace TAL4objs
