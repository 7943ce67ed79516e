// The pages of the user's guide as tests read them: the text a reader
// sees of a fragment, the elements and tables of a page, and the page
// itself from the source tree.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qlmtest::guide {

// The guide's folder in the source tree (data/help/guide/) and one page of it.
std::filesystem::path folder();
std::string page(const std::string& name);

// The text of an HTML fragment: tags dropped, line ends kept, <br> a line
// break, <sub>x</sub> written _x, the entities the guide uses decoded.
std::string plainText(std::string_view html);

// The elements of a page that open with `open` (say `<table class="fitness"`),
// each from its opening tag to the first `close` after it (no nesting).
std::vector<std::string> elements(std::string_view html, std::string_view open, std::string_view close);

// The value of attribute `name` in the opening tag of an element, or "".
std::string attribute(std::string_view element, std::string_view name);

// The cells (td and th) of each row of a table, as HTML.
std::vector<std::vector<std::string>> tableRows(std::string_view table);

std::string trim(std::string_view text);
std::vector<std::string> lines(std::string_view text);

}  // namespace qlmtest::guide
