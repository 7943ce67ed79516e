#pragma once
// What the shell's print event (57607 "PrintActiveChild") carries in Ext: the
// printer the user chose in the print dialog, orientation included, for one
// copy. The document control prints on it; the printer belongs to the shell
// and is valid only while the event is being handled.

class QPrinter;

namespace CoreInterfaces {

class IPrinterChoice {
public:
    virtual ~IPrinterChoice() = default;
    virtual QPrinter* printer() const = 0;
};

}  // namespace CoreInterfaces
