/*
 * Converts between states and the texts the table and log hold; any other text reads as Unknown,
 * which writes as empty.
 */
#include "monitor/state.h"

namespace monitor {

State stateOf(const QString &text)
{
    if (text == okText)
        return State::Up;
    if (text == erreurText)
        return State::Down;
    return State::Unknown;
}

QString textOf(State state)
{
    switch (state) {
    case State::Up: return okText;
    case State::Down: return erreurText;
    case State::Unknown: break;
    }
    return {};
}

}
