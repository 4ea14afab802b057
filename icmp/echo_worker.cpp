/*
 * Picks the first usable means in the order setup_.allowed gives and publishes it through atomics
 * that other threads read without a lock. A datagram socket or the helper, once installed, stays
 * for the worker's life; the ping program is looked up again by prepareMeans, which start() calls
 * before submitting each batch. Each address is submitted with its index in the list, so its
 * result can be matched back to its row.
 */
#include "icmp/echo_worker.h"

#include "icmp/helper_means.h"
#include "icmp/ping_program.h"
#include "icmp/program_means.h"
#include "icmp/socket_means.h"
#include "icmp/wire/datagram_socket.h"

#include <utility>

EchoWorker::EchoWorker(Setup setup, echo::Engine::Delivered delivered)
    : setup_(std::move(setup)), engine_(std::move(delivered), socketecho::randomWord())
{
    socketecho::UniqueFd datagram(setup_.opened.datagram);
    socketecho::UniqueFd datagram6(setup_.opened.datagram6);
    // The first means that works is installed and published and the constructor returns; one that
    // cannot be opened or started is passed over.
    for (const EchoMeans means : setup_.allowed) {
        if (means == EchoMeans::Datagram) {
            // Chosen on the IPv4 socket, as ever; the ICMPv6 one follows the
            // same rule and is missing only where the kernel has no IPv6.
            socketecho::UniqueFd socket =
                datagram ? std::move(datagram) : datagramecho::open(echoaddr::Family::IPv4);
            if (!socket)
                continue;
            socketecho::UniqueFd socket6 =
                datagram6 ? std::move(datagram6) : datagramecho::open(echoaddr::Family::IPv6);
            engine_.setMeans(std::make_unique<echo::SocketMeans>(std::move(socket), std::move(socket6),
                                                                 engine_.book()));
        } else if (means == EchoMeans::Helper) {
            const std::optional<QString> found = helperprocess::find(setup_.helperPrograms);
            if (!found)
                continue;
            auto helper = std::make_unique<echo::HelperMeans>(*found);
            if (!helper->startAndWait())
                continue;
            helper_ = helper.get();
            engine_.setMeans(std::move(helper));
        } else {
            // Reaching Program ends the search with nothing published; prepareMeans installs the
            // program at the first batch.
            break;   // the program: looked up at every batch
        }
        publish(means);
        return;
    }
}

EchoWorker::~EchoWorker() = default;

std::optional<EchoMeans> EchoWorker::means() const
{
    const int means = publishedMeans_.load();
    return means < 0 ? std::nullopt : std::optional(EchoMeans(means));
}

void EchoWorker::publish(std::optional<EchoMeans> means)
{
    // The pid is -1 when there is no helper or it has no process.
    helperPid_.store(helper_ && helper_->process() ? helper_->process()->pid() : -1);
    publishedMeans_.store(means ? int(*means) : -1);
}

void EchoWorker::prepareMeans()
{
    // A helper that is gone is restarted only while the engine is idle.
    if (helper_ && engine_.idle())
        helper_->restartIfGone();
    if (const std::optional<EchoMeans> chosen = means(); chosen && *chosen != EchoMeans::Program) {
        publish(chosen);   // a socket or the helper, for good
        return;
    }
    if (!engine_.idle())
        return;   // requests of an earlier batch still use it
    const std::optional<QString> found = setup_.allowed.contains(EchoMeans::Program)
                                             ? programecho::find(setup_.pingPrograms)
                                             : std::nullopt;
    // With no program the engine is left without means, so every request of the batch ends
    // unprobed in sendDue.
    if (!found) {
        engine_.setMeans(nullptr);
        program_.clear();
        publish(std::nullopt);
        return;
    }
    // A new ProgramMeans is made only when the program found differs or the engine has none, so an
    // unchanged program keeps its means from batch to batch.
    if (*found != program_ || !engine_.means())
        engine_.setMeans(std::make_unique<echo::ProgramMeans>(*found));
    program_ = *found;
    publish(EchoMeans::Program);
}

void EchoWorker::start(quint64 batch, const QStringList &addresses, bool ahead)
{
    prepareMeans();
    for (int i = 0; i < addresses.size(); ++i)
        engine_.submit({batch, i}, addresses.at(i), ahead);
}
