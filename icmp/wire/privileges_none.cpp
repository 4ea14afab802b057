// Where a process holds no Linux capabilities (Windows): there is no
// datagram socket to open ahead and nothing to give up. The probe opens what
// it needs itself (the system's ICMP library).
#include "icmp/wire/privileges.h"

namespace privileges {

EchoHandles openEchoSocketsAndDrop()
{
    return {};
}

EchoHandles openEchoSocketsAndKeepRawForHelper()
{
    return {};
}

bool dropAllCapabilities()
{
    return true;
}

}
