#pragma once
// What the three chart controls share: the binding properties, the surface's
// window handle, size and unit conversions, the Copy and Print commands of
// their popup menus, and the rounded frame.
//
// The binding properties are Qt properties too, so that the run-parameter
// binding finds them by name: "DataMember" and "Tag" (free texts) and
// "DataField", which always reads 100 (the value-type code of the chart's
// stored state text), whatever was written to it.

#include "CoreInterfaces/Window.h"
#include "TALInterfaces/Controls.h"
#include "qlm/Object.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <string>

class QPainter;

namespace qlmtCharts {

// Scale modes of ScaleX and ScaleY.
enum ScaleModeConstants : std::int16_t {
    vbTwips = 1,
    vbPoints = 2,
    vbPixels = 3,
    vbInches = 5,
    vbMillimeters = 6,
    vbCentimeters = 7,
};

class ChartSurface : public QWidget,
                     public qlm::Object,
                     public TALInterfaces::ISimpleSerializable,
                     public CoreInterfaces::IWindow {
    Q_OBJECT
    Q_PROPERTY(QString DataMember READ dataMemberProperty WRITE setDataMemberProperty)
    Q_PROPERTY(QString Tag READ tagProperty WRITE setTagProperty)
    Q_PROPERTY(int DataField READ DataField WRITE setDataField)

public:
    explicit ChartSurface(QWidget* parent = nullptr);
    ~ChartSurface() override;

    std::string Tag() const { return tag_.toStdString(); }
    void setTag(const std::string& RHS) { tag_ = QString::fromStdString(RHS); }
    std::string DataMember() const { return dataMember_.toStdString(); }
    void setDataMember(const std::string& RHS) { dataMember_ = QString::fromStdString(RHS); }
    // Always 100; a written value is kept and has no effect.
    std::int32_t DataField() const { return 100; }
    void setDataField(std::int32_t RHS) { dataField_ = RHS; }

    // The surface's window handle (a positive id); the device context is the
    // same id (we draw through QPainter, there is no separate context).
    std::int32_t hWnd() const;
    std::int32_t hDC() const { return hWnd(); }
    float ScaleWidth() const { return static_cast<float>(width()); }
    float ScaleHeight() const { return static_cast<float>(height()); }
    std::int16_t ScaleMode() const { return vbPixels; }
    // The value converted between two scale modes, rounded half to even.
    std::int32_t ScaleX(float Width, std::int16_t fromscale, std::int16_t toscale) const;
    std::int32_t ScaleY(float Height, std::int16_t fromscale, std::int16_t toscale) const;

    bool ShowCopyPrint() const { return showCopyPrint_; }
    void setShowCopyPrint(bool RHS) { showCopyPrint_ = RHS; }

    QWidget* widget() const override { return const_cast<ChartSurface*>(this); }

    // A picture of the whole client area, at the surface's pixel size.
    QImage CapturePicture();
    // The picture on the emptied clipboard as an image; errors are raised.
    void CopyPicture();
    // The printer dialog, then one print job of the picture per copy. Cancel
    // prints nothing and says nothing; a failure (no printer, an output file
    // that cannot be written) is reported through PrintHelpers' reporter.
    void PrintPicture();

protected:
    // The rounded grey frame of the surface with its corner touch-ups.
    void DrawFrame(QPainter& painter) const;
    // Hides the popup menu before a capture.
    virtual void hidePopup() {}

private:
    QString dataMemberProperty() const { return dataMember_; }
    void setDataMemberProperty(const QString& v) { dataMember_ = v; }
    QString tagProperty() const { return tag_; }
    void setTagProperty(const QString& v) { tag_ = v; }

    QString dataMember_;
    QString tag_;
    std::int32_t dataField_ = 0;
    bool showCopyPrint_ = true;
};

}  // namespace qlmtCharts
