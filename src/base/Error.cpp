#include "base/Error.h"

Error::~Error() = default;
