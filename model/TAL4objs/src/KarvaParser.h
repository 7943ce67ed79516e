#pragma once
// The seed parser: turns a model written as Karva text into the model's
// chromosome, checks it against the run's settings, function set, function
// templates and training set, and has the engine test it on the training set.
//
// Parse is the form without random constants: gene lines of symbols joined by
// ".", terminals "d" k, linking-function lines between the genes; a short
// gene line is completed with "d0". ParseRand is the form with random
// constants: gene lines must fill the model's head and tail positions
// exactly, "c" k names the gene's constant k.
//
// Neither raises: a failure is the false result with a one-line reason
// (left as the caller passed it where a check has no text of its own).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace TAL4Utilities {
class Templates;
}

namespace TAL4objs {

class Model;
class Run;
struct ChromosomeItem;

class KarvaParser {
public:
    KarvaParser();
    ~KarvaParser();
    KarvaParser(const KarvaParser&) = delete;
    KarvaParser& operator=(const KarvaParser&) = delete;

    // Raises 19000 when the function templates file cannot be read.
    void Init(Model* pModel, Run* pRun);
    bool Parse(const std::string& pModel, std::string& pError, double& pFitness, std::int32_t& pProgramSize);
    bool ParseRand(const std::string& pModel, std::string& pError, std::vector<ChromosomeItem>& positions,
                   double& pFitness, std::int32_t& pProgramSize);

private:
    bool isLinkingFunctionLine(const std::string& line);
    std::int32_t terminalCount();
    static std::string statusText(std::int32_t status);

    Model* model_ = nullptr;
    Run* run_ = nullptr;
    std::unique_ptr<TAL4Utilities::Templates> templates_;
};

}  // namespace TAL4objs
