#pragma once
// What one echo request came to, whatever means sent it.
enum class EchoOutcome {
    Ok,       // the echo reply to this very request arrived in time
    Erreur,   // time-out, an ICMP error about the request, or a send that failed
};
