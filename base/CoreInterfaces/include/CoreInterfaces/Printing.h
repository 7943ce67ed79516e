#pragma once
// What the shell's print event (57607 "PrintActiveChild") carries in Ext: the
// printer the user chose in the print dialog, orientation included, and the
// copies the document makes in this event: 1 on a printer, where the shell
// sends one event per copy, and all of them for a PDF file, which one
// document writes whole (a second would write it anew). The document control
// prints on it; the printer belongs to the shell and is valid only while the
// event is being handled.

class QPrinter;

namespace CoreInterfaces {

class IPrinterChoice {
public:
    virtual ~IPrinterChoice() = default;
    virtual QPrinter* printer() const = 0;
    virtual int copies() const = 0;
};

}  // namespace CoreInterfaces
