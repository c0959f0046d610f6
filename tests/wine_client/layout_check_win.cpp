// The Windows program's view of the structures it shares with the Firebird client by pointer,
// checked against the layout the test client's Linux half is built for (client_bridge.h).

#include "client_bridge.h"

#include <ibase.h>
#include <type_traits>

static_assert(std::is_same_v<ISC_STATUS, wine_client::Status>);
static_assert(std::is_same_v<FB_API_HANDLE, wine_client::Handle>);
static_assert(WINE_CLIENT_LAYOUT_OF(ISC_STATUS, ISC_LONG, FB_API_HANDLE, ISC_QUAD, XSQLVAR,
                                    XSQLDA) == wine_client::Win64Layout,
              "the Windows program lays out a structure the client shares differently");
