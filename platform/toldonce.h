// Notes told once in a process: each text reaches the sink the first time
// it comes, from any thread; a text that comes again is dropped.
#pragma once
#include <QMutex>
#include <QSet>
#include <QString>

#include <functional>

class ToldOnce {
public:
    // `fallback` hears a text while no sink is set.
    explicit ToldOnce(void (*fallback)(const QString&)) : m_fallback(fallback) {}

    // With `forgetTold`, what was told before may be told again to the new
    // sink.
    void SetSink(std::function<void(const QString&)> sink, bool forgetTold = false)
    {
        const QMutexLocker lock(&m_mutex);
        m_sink = std::move(sink);
        if (forgetTold)
            m_told.clear();
    }

    void Tell(const QString& text)
    {
        std::function<void(const QString&)> sink;
        {
            const QMutexLocker lock(&m_mutex);
            if (m_told.contains(text))
                return;
            m_told.insert(text);
            sink = m_sink;
        }
        // Outside the lock: the sink may tell again.
        if (sink)
            sink(text);
        else
            m_fallback(text);
    }

private:
    QMutex m_mutex;
    QSet<QString> m_told;
    std::function<void(const QString&)> m_sink;
    void (*m_fallback)(const QString&);
};
