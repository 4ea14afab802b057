#include "icmp/unix_probe.h"

#include "icmp/program_means.h"
#include "icmp/socket_means.h"
#include "icmp/wire/datagram_socket.h"
#include "icmp/ping_program.h"
#include "icmp/wire/raw_socket.h"

#include <unistd.h>
#include <utility>

namespace {

class UnixBatch final : public ProbeBatch {
public:
    UnixBatch(UnixProbe &probe, quint64 id) : probe_(probe), id_(id) {}
    ~UnixBatch() override { probe_.cancel(id_); }

private:
    UnixProbe &probe_;
    quint64 id_;
};

socketecho::UniqueFd adopt(int fd)
{
    return socketecho::UniqueFd(fd);
}

}

UnixProbe::UnixProbe(QList<EchoMeans> allowed, QStringList pingPrograms, EchoHandles opened)
    : allowed_(std::move(allowed)), pingPrograms_(std::move(pingPrograms)),
      engine_([this](const echo::Asker &asker, const ProbeResult &result) {
          const auto it = batches_.find(asker.batch);
          if (it == batches_.end())
              return;
          // Held here: the receiver may end its batch from inside.
          const std::shared_ptr<Done> done = it->second;
          (*done)(asker.index, result);
      },
              socketecho::randomWord())
{
    socketecho::UniqueFd datagram = adopt(opened.datagram);
    socketecho::UniqueFd raw = adopt(opened.raw);
    for (const EchoMeans means : allowed_) {
        socketecho::UniqueFd socket;
        if (means == EchoMeans::Datagram)
            socket = datagram ? std::move(datagram) : datagramecho::open();
        else if (means == EchoMeans::Raw)
            socket = raw ? std::move(raw) : rawecho::open();
        else
            break;   // the program: looked up at every batch
        if (!socket)
            continue;
        const auto kind = means == EchoMeans::Raw ? echo::SocketMeans::Kind::Raw
                                                  : echo::SocketMeans::Kind::Datagram;
        engine_.setMeans(std::make_unique<echo::SocketMeans>(std::move(socket), kind,
                                                             engine_.book()));
        means_ = means;
        return;
    }
}

UnixProbe::~UnixProbe() = default;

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

void UnixProbe::choosePingProgram()
{
    if (means_ && *means_ != EchoMeans::Program)
        return;   // a socket, for good
    if (!engine_.idle())
        return;   // requests of an earlier batch still use it
    const std::optional<QString> found =
        allowed_.contains(EchoMeans::Program) ? programecho::find(pingPrograms_) : std::nullopt;
    if (!found) {
        engine_.setMeans(nullptr);
        means_.reset();
        program_.clear();
        return;
    }
    if (*found != program_ || !engine_.means())
        engine_.setMeans(std::make_unique<echo::ProgramMeans>(*found));
    program_ = *found;
    means_ = EchoMeans::Program;
}

std::unique_ptr<ProbeBatch> UnixProbe::start(const QStringList &addresses, Done done)
{
    choosePingProgram();
    const quint64 id = nextBatch_++;
    batches_.emplace(id, std::make_shared<Done>(std::move(done)));
    for (int i = 0; i < addresses.size(); ++i)
        engine_.submit({id, i}, addresses.at(i));
    return std::make_unique<UnixBatch>(*this, id);
}

void UnixProbe::cancel(quint64 batch)
{
    batches_.erase(batch);
    engine_.cancel(batch);
}

std::unique_ptr<Probe> makeSystemProbe(EchoHandles handles)
{
    return std::make_unique<UnixProbe>(UnixProbe::allMeans(), UnixProbe::defaultPingPrograms(),
                                       handles);
}
