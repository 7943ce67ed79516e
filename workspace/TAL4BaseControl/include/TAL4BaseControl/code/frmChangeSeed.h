#pragma once
// The seed editors: modal dialogs in which the user rewrites the current
// model of a working copy of a run as seed text, tests it on the training
// set, appends neutral genes and accepts or discards the result. The
// navigator's Change Seed command opens frmChangeSeed for the plain
// algorithms (0 and 1) and frmChangeSeedRand, which also shows each gene's
// random constants in an editable grid, for the algorithms with random
// constants (2 and 3); after the dialog it reads OKPressed.
//
// A toolbar built in code carries the edit commands 1021 Cut, 1022 Copy,
// 1023 Paste, 1025 Select All and 1027 Undo for the seed text (and for the
// grid's editor while it is open).

#include "TAL4BaseControl/navigator/AboutDialogs.h"

#include <QAction>
#include <QDialog>
#include <QPointer>

#include <cstdint>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolBar;

namespace TAL4objs {
class Run;
class Model;
}

namespace TAL4BaseControl {

class JSGrid;
class frmChangeSeed;

// The editor for a run of the algorithm: with random constants for 2 and 3,
// the plain one for 0 and 1 (1 has no constants).
std::shared_ptr<frmChangeSeed> MakeSeedEditor(std::int32_t algorithm);
// The navigator's Change Seed gets the editor with random constants for the
// algorithms that have them (2 and 3) and the plain one for 0 and 1. Done
// when the library loads; callable again after another factory was set.
void InstallSeedEditors();

class frmChangeSeed : public QDialog, public ISeedDialog {
    Q_OBJECT
public:
    explicit frmChangeSeed(QWidget* parent = nullptr);
    ~frmChangeSeed() override;

    // ISeedDialog
    void Init(const std::shared_ptr<TAL4objs::Run>& run) override;
    void ShowModal(QWidget* owner) override;
    bool OKPressed() const override { return okPressed_; }

    std::string ChangedModel() const;
    // The message line's text and whether it shows an error (red).
    QString message() const;
    bool messageIsError() const;

    QToolBar* cbfMenu = nullptr;
    std::map<std::int32_t, QAction*> commands;  // by command id
    QPlainTextEdit* txtModel = nullptr;
    QLabel* lblGenes = nullptr;
    QLabel* lblHead = nullptr;
    QLabel* lblLinkingFunction = nullptr;
    QLabel* lblProgramSize = nullptr;
    QLabel* lblError = nullptr;
    QPushButton* cmdAddGene = nullptr;
    QPushButton* cmdTest = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

protected:
    // The Part the random-constant editor changes.
    virtual bool usesConstants() const { return false; }
    virtual void LoadModel();
    // The text box, buttons (and, with constants, the gene list and grid)
    // that Test, OK and Add Neutral Gene switch off while they run.
    virtual std::vector<QWidget*> editingControls() const;
    void DisableControls();
    void EnableControls();
    virtual void onToolbar(std::int32_t id);
    virtual void reportAddGeneError(const std::string& description);
    bool parseSeed(std::string& error, double& fitness, std::int32_t& programSize);
    bool TestSeed();
    void UpdateAddGeneButton();
    void UpdateAddGeneCaption();
    void SetTopControlsState(std::optional<bool> state = std::nullopt);
    void ShowInfo(const QString& text);
    void ShowError(const QString& text);
    void ClearMessage();
    void buildLoadedToolbar();
    std::shared_ptr<TAL4objs::Model> model() const;
    QWidget* body() const { return body_; }

    std::shared_ptr<TAL4objs::Run> run_;
    bool okPressed_ = false;

private:
    void onTest();
    void onAddGene();
    void onOK();
    void onCancel();

    QWidget* body_ = nullptr;
    bool messageError_ = false;
};

class frmChangeSeedRand : public frmChangeSeed {
    Q_OBJECT
public:
    explicit frmChangeSeedRand(QWidget* parent = nullptr);

    QLabel* lblContsPerGene = nullptr;
    QGroupBox* Frame1 = nullptr;
    QComboBox* cmbGene = nullptr;
    JSGrid* flxConstants = nullptr;

protected:
    bool usesConstants() const override { return true; }
    void LoadModel() override;
    std::vector<QWidget*> editingControls() const override;
    void onToolbar(std::int32_t id) override;
    void reportAddGeneError(const std::string& description) override;

private:
    void FillConstantsGrid(std::int32_t gene);
};

}  // namespace TAL4BaseControl
