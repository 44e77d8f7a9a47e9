/*
 * Holds one SharedValues object per process, created on first use.
 */
#include "SharedValues.h"

namespace zorvel {

SharedValues& sharedValues()
{
    static SharedValues v;
    return v;
}

} // namespace zorvel
