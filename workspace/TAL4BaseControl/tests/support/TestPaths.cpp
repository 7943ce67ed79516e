// The two build-time paths of the workspace tests. Only this source names
// them, so the other test objects do not depend on where the checkout and
// its build lie (the compiler cache serves them to every checkout).
#include "RunControl.h"
#include "TestSettings.h"

namespace tal4test {

std::string appConfigPath() { return QUILLMAR_APP_CONFIG; }

std::string fakeEngineFolder() { return FAKE_ENGINE_FOLDER; }

}  // namespace tal4test
