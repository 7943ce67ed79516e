#pragma once
// The data-access provider of delimited text files ("Provider=Quillmar.Text;
// DBQ={folder}"): each file of the folder is a table, read through the
// data-set library with its rules; the format of a file comes from the
// schema text given with the connection (sections "[file]" with Format=,
// ColNameHeader= and Coln= lines), never from a file beside the data.

namespace DataPartsLib {

// Registers the provider once; the library does it when it is loaded.
void RegisterTextProvider();

}  // namespace DataPartsLib
