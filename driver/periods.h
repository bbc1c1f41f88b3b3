// The periods a run can have, from the mode's table.
#pragma once

#include "coding/periods.h"

namespace vesk::driver {

using coding::period;
using coding::periods;
using coding::samplesperfile;
using coding::samplespersymbol;

}  // namespace vesk::driver
