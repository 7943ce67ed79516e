// The splash window shown while the program starts.
#pragma once

#include "BaseForm.h"

class QLabel;

namespace CoreMainForms {

// The splash window: picture, fixed text, edition and version.
class frmSplash : public BaseForm {
    Q_OBJECT
    // The edition text shown under the picture ("Standard Edition").
    Q_PROPERTY(QString Caption2 READ Caption2 WRITE setCaption2)

public:
    explicit frmSplash(QWidget* parent = nullptr);

    void Form_Load() override;
    QString Caption2() const;
    void setCaption2(const QString& text);

    // "Ver. major.minor.revision" of this library.
    static QString versionText();

private:
    QLabel* Image1;
    QLabel* Label1;
    QLabel* lblEdition;
    QLabel* lblVersion;
};

}  // namespace CoreMainForms
