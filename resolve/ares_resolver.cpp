#include "resolve/ares_resolver.h"

#include "resolve/ares_answer.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QTimer>
#include <ares.h>
#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <deque>
#include <optional>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

// c-ares's library state is set up once for the whole process.
struct AresLibrary {
    AresLibrary() { ares_library_init(ARES_LIB_INIT_ALL); }
    ~AresLibrary() { ares_library_cleanup(); }
};

QString addressText(const sockaddr *address)
{
    char text[INET6_ADDRSTRLEN + IF_NAMESIZE + 1] = {};
    if (address->sa_family == AF_INET) {
        const auto *in = reinterpret_cast<const sockaddr_in *>(address);
        if (!inet_ntop(AF_INET, &in->sin_addr, text, sizeof text))
            return {};
        return QString::fromLatin1(text);
    }
    if (address->sa_family == AF_INET6) {
        const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(address);
        if (!inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text))
            return {};
        QString result = QString::fromLatin1(text);
        char zone[IF_NAMESIZE] = {};
        if (in6->sin6_scope_id != 0 && if_indextoname(in6->sin6_scope_id, zone))
            result += u'%' + QString::fromLatin1(zone);
        return result;
    }
    return {};
}

// The first address of an ares_getaddrinfo answer, in its (RFC 6724) order;
// NoAnswer when it holds none.
Lookup firstAddressOf(const ares_addrinfo *result)
{
    for (const ares_addrinfo_node *node = result ? result->nodes : nullptr; node; node = node->ai_next) {
        const QString address = node->ai_addr ? addressText(node->ai_addr) : QString();
        if (!address.isEmpty())
            return {Lookup::Outcome::Found, address, quint32(std::max(node->ai_ttl, 0))};
    }
    return {};
}

// One c-ares channel: its sockets, watched by the thread's event loop, and
// its timer. Its configuration is read again after a while, once it has no
// query out.
class Channel final : public QObject {
public:
    using AddressesDone = std::function<void(int status, const ares_addrinfo *result)>;
    using ReplyDone = std::function<void(int status, const unsigned char *reply, int length)>;

    // flags: c-ares's ARES_FLAG_*; servers: as AresResolver takes them.
    Channel(int flags, QByteArray servers, qint64 configurationAgeMs, QObject *parent = nullptr)
        : QObject(parent), flags_(flags), servers_(std::move(servers)), configurationAgeMs_(configurationAgeMs)
    {
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, [this] { process(ARES_SOCKET_BAD, ARES_SOCKET_BAD); });
    }
    ~Channel() override
    {
        closing_ = true;
        close();
    }

    int inFlight() const { return inFlight_; }

    // The name's addresses, IPv4 and IPv6 asked at once, in RFC 6724 order.
    // False when no channel could be set up.
    bool getAddresses(const QByteArray &name, AddressesDone done)
    {
        if (!open())
            return false;
        ++inFlight_;
        ares_addrinfo_hints hints{};
        hints.ai_family = AF_UNSPEC;
        ares_getaddrinfo(channel_, name.constData(), nullptr, &hints, &Channel::addressesCame,
                         new Call<AddressesDone>{this, std::move(done)});
        armTimer();
        return true;
    }

    // One record type of the name, through the search list as
    // ares_getaddrinfo goes: the status and the reply as they came.
    bool search(const QByteArray &name, int type, ReplyDone done)
    {
        if (!open())
            return false;
        ++inFlight_;
        ares_search(channel_, name.constData(), ns_c_in, type, &Channel::replyCame,
                    new Call<ReplyDone>{this, std::move(done)});
        armTimer();
        return true;
    }

private:
    template <typename Done>
    struct Call {
        Channel *channel;
        Done done;
    };

    static void addressesCame(void *arg, int status, int, ares_addrinfo *result)
    {
        const std::unique_ptr<Call<AddressesDone>> call(static_cast<Call<AddressesDone> *>(arg));
        --call->channel->inFlight_;
        if (!call->channel->closing_)
            call->done(status, result);
        if (result)
            ares_freeaddrinfo(result);
    }

    static void replyCame(void *arg, int status, int, unsigned char *reply, int length)
    {
        const std::unique_ptr<Call<ReplyDone>> call(static_cast<Call<ReplyDone> *>(arg));
        --call->channel->inFlight_;
        if (!call->channel->closing_)
            call->done(status, reply, length);
    }

    bool open()
    {
        if (channel_ && (inFlight_ > 0 || age_.elapsed() < configurationAgeMs_))
            return true;
        close();
        ares_options options{};
        options.flags = flags_;
        options.sock_state_cb = &Channel::socketState;
        options.sock_state_cb_data = this;
        // Two tries over the servers inside the deadline.
        options.timeout = 1500;
        options.tries = 2;
        // Room for a burst of answers (the kernel caps it at rmem_max).
        options.socket_receive_buffer_size = 1 << 20;
        const int mask = ARES_OPT_FLAGS | ARES_OPT_SOCK_STATE_CB | ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES
                         | ARES_OPT_SOCK_RCVBUF;
        if (ares_init_options(&channel_, &options, mask) != ARES_SUCCESS) {
            channel_ = nullptr;
            return false;
        }
        if (!servers_.isEmpty() && ares_set_servers_ports_csv(channel_, servers_.constData()) != ARES_SUCCESS) {
            close();
            return false;
        }
        age_.start();
        return true;
    }

    void close()
    {
        if (!channel_)
            return;
        // Calls back every query still out, with ARES_EDESTRUCTION.
        ares_channel channel = channel_;
        channel_ = nullptr;
        ares_destroy(channel);
        for (const auto &[fd, notifiers] : notifiers_.asKeyValueRange()) {
            delete notifiers.first;
            delete notifiers.second;
        }
        notifiers_.clear();
        timer_.stop();
    }

    static void socketState(void *data, ares_socket_t fd, int readable, int writable)
    {
        auto *channel = static_cast<Channel *>(data);
        auto &[read, write] = channel->notifiers_[fd];
        if (readable && !read) {
            read = new QSocketNotifier(fd, QSocketNotifier::Read, channel);
            connect(read, &QSocketNotifier::activated, channel,
                    [channel, fd] { channel->process(fd, ARES_SOCKET_BAD); });
        }
        if (writable && !write) {
            write = new QSocketNotifier(fd, QSocketNotifier::Write, channel);
            connect(write, &QSocketNotifier::activated, channel,
                    [channel, fd] { channel->process(ARES_SOCKET_BAD, fd); });
        }
        // Possibly from inside a notifier's own signal: disabled now,
        // deleted later.
        if (!readable && read) {
            read->setEnabled(false);
            read->deleteLater();
            read = nullptr;
        }
        if (!writable && write) {
            write->setEnabled(false);
            write->deleteLater();
            write = nullptr;
        }
        if (!read && !write)
            channel->notifiers_.remove(fd);
    }

    void process(ares_socket_t readable, ares_socket_t writable)
    {
        if (!channel_)
            return;
        ares_process_fd(channel_, readable, writable);
        armTimer();
    }

    void armTimer()
    {
        if (!channel_)
            return;
        timeval wait{};
        if (const timeval *next = ares_timeout(channel_, nullptr, &wait))
            timer_.start(int(next->tv_sec * 1000 + (next->tv_usec + 999) / 1000));
        else
            timer_.stop();
    }

    const int flags_;
    const QByteArray servers_;
    const qint64 configurationAgeMs_;
    ares_channel channel_ = nullptr;
    QElapsedTimer age_;
    QTimer timer_;
    int inFlight_ = 0;
    bool closing_ = false;
    QHash<ares_socket_t, std::pair<QSocketNotifier *, QSocketNotifier *>> notifiers_;
};

}

class AresResolver::Worker final : public QObject {
public:
    using Post = std::function<void(quint64 id, const Lookup &lookup)>;
    Worker(Post post, QByteArray servers, AresTiming timing)
        : post_(std::move(post)), servers_(std::move(servers)), timing_(timing)
    {
        paceTimer_.setSingleShot(true);
        paceTimer_.setTimerType(Qt::PreciseTimer);
        paceTimer_.setInterval(1);
        connect(&paceTimer_, &QTimer::timeout, this, [this] { sendWaiting(); });
    }
    ~Worker() override
    {
        // The channels of lookups asking each family are children: they go
        // after this, their calls dropped.
        asking_.clear();
        channels_.clear();
    }

    void lookUp(quint64 id, const QString &name)
    {
        if (channels_.empty())
            openChannels();
        line_.push_back({id, name.toUtf8()});
        open_.insert(id);
        sendWaiting();
    }

private:
    // A lookup whose first answer said "no": each family asked on its own.
    struct Asking {
        Channel *channel = nullptr;   // the lookup's own, a child of the worker
        std::optional<aresanswer::Family> ipv4;
        std::optional<aresanswer::Family> ipv6;
    };

    // On the resolver's thread, so that the channels' timers and socket
    // notifiers belong to it. These channels take a truncated answer as it
    // is, never retrying over TCP: c-ares gives up every query of a channel
    // for one try when a TCP connection to its server fails (and closes the
    // UDP socket the other answers come to), so one name with a long answer
    // and a server without TCP would cost healthy names their lookups. A
    // lookup whose answer was cut asks again on a channel of its own.
    void openChannels()
    {
        static AresLibrary library;
        for (int i = 0; i < channelCount; ++i)
            channels_.push_back(std::make_unique<Channel>(ARES_FLAG_IGNTC, servers_, timing_.configurationAgeMs));
    }

    void sendWaiting()
    {
        sendPending_ = false;
        if (!pace_.isValid())
            pace_.start();
        // Tokens earned since the last send, up to a burst.
        const qint64 elapsedUs = pace_.nsecsElapsed() / 1000;
        tokens_ = std::min<double>(lookupBurst, tokens_ + double(elapsedUs - paceUs_) * lookupsPerMs / 1000);
        paceUs_ = elapsedUs;
        while (!line_.empty()) {
            if (tokens_ < 1) {
                if (!paceTimer_.isActive())
                    paceTimer_.start();
                return;
            }
            Channel *least = nullptr;
            for (const auto &channel : channels_)
                if (!least || channel->inFlight() < least->inFlight())
                    least = channel.get();
            if (least->inFlight() >= maximumInFlight / channelCount)
                return;
            // Lookups asking each family hold sockets of their own.
            if (int(asking_.size()) >= maximumInFlight)
                return;
            const auto [id, name] = line_.front();
            line_.pop_front();
            tokens_ -= 1;
            send(*least, id, name);
        }
    }

    void send(Channel &channel, quint64 id, const QByteArray &name)
    {
        // The lookup's time runs from here, not from its request: a name
        // that waited in line behind silent ones still gets all of it.
        QTimer::singleShot(timing_.timeoutMs, this, [this, id] { finish(id, Lookup{}); });
        const bool sent = channel.getAddresses(name, [this, id, name](int status, const ares_addrinfo *result) {
            addressesCame(id, name, status, result);
        });
        if (!sent)
            finish(id, Lookup{});
    }

    void addressesCame(quint64 id, const QByteArray &name, int status, const ares_addrinfo *result)
    {
        sendSoon();
        if (!open_.contains(id))
            return;
        const Lookup first = firstAddressOf(result);
        switch (aresanswer::afterAddresses(status, first.outcome == Lookup::Outcome::Found)) {
        case aresanswer::Next::Found:
            finish(id, first);
            return;
        case aresanswer::Next::NoSuchName:
            finish(id, {Lookup::Outcome::NoSuchName, {}, 0});
            return;
        case aresanswer::Next::NoAnswer:
            finish(id, Lookup{});
            return;
        case aresanswer::Next::AskEachFamily:
            askEachFamily(id, name);
            return;
        }
    }

    // On a channel of the lookup's own, which retries a truncated answer
    // over TCP: should that fail, it fails for this name alone.
    void askEachFamily(quint64 id, const QByteArray &name)
    {
        auto *channel = new Channel(0, servers_, timing_.configurationAgeMs, this);
        asking_[id].channel = channel;
        for (const bool ipv6 : {false, true}) {
            const bool sent = channel->search(name, ipv6 ? ns_t_aaaa : ns_t_a,
                                              [this, id, name, ipv6](int status, const unsigned char *reply, int length) {
                                                  familyCame(id, name, ipv6, aresanswer::familyOf(status, reply, length, ipv6));
                                              });
            if (!sent)
                finish(id, Lookup{});
            if (!open_.contains(id))
                return;
        }
    }

    void familyCame(quint64 id, const QByteArray &name, bool ipv6, aresanswer::Family family)
    {
        const auto it = asking_.find(id);
        if (it == asking_.end())
            return;
        (ipv6 ? it->second.ipv6 : it->second.ipv4) = family;
        if (!it->second.ipv4 || !it->second.ipv6)
            return;
        using aresanswer::Family;
        if (*it->second.ipv4 != Family::Addresses && *it->second.ipv6 != Family::Addresses) {
            finish(id, {aresanswer::verdict(*it->second.ipv4, *it->second.ipv6), {}, 0});
            return;
        }
        // Addresses after all (an answer that was cut, read whole over TCP):
        // the addresses in order, from this channel.
        const bool sent = it->second.channel->getAddresses(name, [this, id](int status, const ares_addrinfo *result) {
            const Lookup first = firstAddressOf(result);
            finish(id, status == ARES_SUCCESS ? first : Lookup{});
        });
        if (!sent)
            finish(id, Lookup{});
    }

    // There is room again. Possibly from within a channel's own call: the
    // next in line goes from the event loop.
    void sendSoon()
    {
        if (sendPending_)
            return;
        sendPending_ = true;
        QTimer::singleShot(0, this, [this] { sendWaiting(); });
    }

    void finish(quint64 id, const Lookup &lookup)
    {
        // Once per lookup: an answer after the deadline is dropped.
        if (!open_.remove(id))
            return;
        if (const auto it = asking_.find(id); it != asking_.end()) {
            // Possibly from within its own call: destroyed from the event loop.
            it->second.channel->deleteLater();
            asking_.erase(it);
            sendSoon();
        }
        post_(id, lookup);
    }

    Post post_;
    const QByteArray servers_;
    const AresTiming timing_;
    std::vector<std::unique_ptr<Channel>> channels_;
    std::deque<std::pair<quint64, QByteArray>> line_;
    QSet<quint64> open_;   // lookups not yet answered, in line or sent
    std::unordered_map<quint64, Asking> asking_;
    bool sendPending_ = false;
    QElapsedTimer pace_;
    qint64 paceUs_ = 0;
    double tokens_ = lookupBurst;
    QTimer paceTimer_{this};   // a child: it moves to the resolver's thread with the worker
};

AresResolver::AresResolver(const QString &servers, AresTiming timing)
{
    worker_ = new Worker([this](quint64 id, const Lookup &lookup) { post(id, lookup); }, servers.toLatin1(), timing);
    worker_->moveToThread(&thread_);
    QObject::connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.start();
}

AresResolver::~AresResolver()
{
    thread_.quit();
    thread_.wait();
}

void AresResolver::lookUp(const QString &name, Done done)
{
    const quint64 id = nextId_++;
    waiting_.emplace(id, std::move(done));
    Worker *worker = worker_;
    QMetaObject::invokeMethod(worker, [worker, id, name] { worker->lookUp(id, name); },
                              Qt::QueuedConnection);
}

void AresResolver::post(quint64 id, const Lookup &lookup)
{
    // On the resolver's thread: answers that come together are handed over
    // together.
    const std::lock_guard lock(outboxMutex_);
    outbox_.emplace_back(id, lookup);
    if (deliveryPending_)
        return;
    deliveryPending_ = true;
    QMetaObject::invokeMethod(&receiver_, [this] { deliver(); }, Qt::QueuedConnection);
}

void AresResolver::deliver()
{
    std::vector<std::pair<quint64, Lookup>> answers;
    {
        const std::lock_guard lock(outboxMutex_);
        answers.swap(outbox_);
        deliveryPending_ = false;
    }
    for (const auto &[id, lookup] : answers) {
        const auto it = waiting_.find(id);
        if (it == waiting_.end())
            continue;
        const Done done = std::move(it->second);
        waiting_.erase(it);
        done(lookup);
    }
}

std::unique_ptr<Resolver> makeSystemResolver()
{
    return std::make_unique<AresResolver>();
}
