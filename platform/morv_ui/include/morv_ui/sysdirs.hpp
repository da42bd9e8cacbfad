#pragma once
// The toolkit's view of the user's folders (declared with the standard user folders).
#include <morv_ui/user_dirs.hpp>
