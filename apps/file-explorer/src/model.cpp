#include "model.hpp"
// Implementation follows in the next commit; these keep the build linking meanwhile.
