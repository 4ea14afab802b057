#include "core/probe_unix.h"

#include "core/probe_address.h"
#include "core/probe_datagram.h"
#include "core/probe_program.h"
#include "core/probe_raw.h"

#include <utility>

namespace {

// Where a probe may send: a parsed address other than 0.0.0.0. A text that is
// not an address must not turn into the broadcast address, and 0.0.0.0 would
// be sent to this very host by Linux; both give "erreur" and send nothing.
std::optional<quint32> destinationOf(const QString &address)
{
    const std::optional<quint32> parsed = probeaddress::parse(address);
    if (!parsed || *parsed == 0)
        return std::nullopt;
    return parsed;
}

QString resultText(EchoOutcome outcome)
{
    return outcome == EchoOutcome::Ok ? probe::ok : probe::erreur;
}

}

UnixProbe::UnixProbe(QList<EchoMeans> allowed, QStringList pingPrograms)
    : allowed_(std::move(allowed)), pingPrograms_(std::move(pingPrograms))
{
}

QList<EchoMeans> UnixProbe::allMeans()
{
    return {EchoMeans::Datagram, EchoMeans::Raw, EchoMeans::Program};
}

QStringList UnixProbe::defaultPingPrograms()
{
    return programecho::standardLocations();
}

QString UnixProbe::name(EchoMeans means)
{
    switch (means) {
    case EchoMeans::Datagram: return QStringLiteral("datagram");
    case EchoMeans::Raw: return QStringLiteral("raw");
    case EchoMeans::Program: return QStringLiteral("program");
    }
    return {};
}

QString UnixProbe::ping_ip(const QString &address)
{
    lastMeans_.reset();
    for (const EchoMeans means : allowed_) {
        // The first means that opens is the one used, whatever the address.
        socketecho::UniqueFd socket;
        std::optional<QString> program;
        switch (means) {
        case EchoMeans::Datagram: socket = datagramecho::open(); break;
        case EchoMeans::Raw: socket = rawecho::open(); break;
        case EchoMeans::Program: program = programecho::find(pingPrograms_); break;
        }
        if (!socket && !program)
            continue;
        lastMeans_ = means;
        const auto destination = destinationOf(address);
        if (!destination)
            return probe::erreur;
        switch (means) {
        case EchoMeans::Datagram:
            return resultText(datagramecho::echo(socket, *destination, socketecho::randomWord()));
        case EchoMeans::Raw:
            return resultText(rawecho::echo(socket, *destination, socketecho::randomWord(),
                                            socketecho::randomWord()));
        case EchoMeans::Program:
            return resultText(programecho::echo(*program, *destination));
        }
    }
    return {};
}

std::unique_ptr<Probe> makeSystemProbe()
{
    return std::make_unique<UnixProbe>();
}
