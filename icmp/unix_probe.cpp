#include "icmp/unix_probe.h"

#include "icmp/helper_means.h"
#include "icmp/program_means.h"
#include "icmp/socket_means.h"
#include "icmp/wire/datagram_socket.h"
#include "icmp/ping_program.h"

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

UnixProbe::UnixProbe(QList<EchoMeans> allowed, QStringList pingPrograms, EchoHandles opened,
                     QStringList helperPrograms)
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
    for (const EchoMeans means : allowed_) {
        if (means == EchoMeans::Datagram) {
            socketecho::UniqueFd socket = datagram ? std::move(datagram) : datagramecho::open();
            if (!socket)
                continue;
            engine_.setMeans(std::make_unique<echo::SocketMeans>(
                std::move(socket), echo::SocketMeans::Kind::Datagram, engine_.book()));
        } else if (means == EchoMeans::Helper) {
            const std::optional<QString> found = helperprocess::find(helperPrograms);
            if (!found)
                continue;
            auto helper = std::make_unique<echo::HelperMeans>(*found);
            if (!helper->startAndWait())
                continue;
            helper_ = helper.get();
            engine_.setMeans(std::move(helper));
        } else {
            break;   // the program: looked up at every batch
        }
        means_ = means;
        return;
    }
}

pid_t UnixProbe::helperPid() const
{
    return helper_ && helper_->process() ? helper_->process()->pid() : -1;
}

UnixProbe::~UnixProbe() = default;

QList<EchoMeans> UnixProbe::allMeans()
{
    return {EchoMeans::Datagram, EchoMeans::Helper, EchoMeans::Program};
}

QStringList UnixProbe::defaultHelperPrograms()
{
    return helperprocess::standardLocations();
}

QStringList UnixProbe::defaultPingPrograms()
{
    return programecho::standardLocations();
}

QString UnixProbe::name(EchoMeans means)
{
    switch (means) {
    case EchoMeans::Datagram: return QStringLiteral("datagram");
    case EchoMeans::Helper: return QStringLiteral("helper");
    case EchoMeans::Program: return QStringLiteral("program");
    }
    return {};
}

void UnixProbe::prepareMeans()
{
    if (helper_ && engine_.idle())
        helper_->restartIfGone();
    if (means_ && *means_ != EchoMeans::Program)
        return;   // a socket or the helper, for good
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
    prepareMeans();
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
