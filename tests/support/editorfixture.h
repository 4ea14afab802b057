#pragma once
// What the host list editor's tests share: an editor opened on a fresh
// program folder, the rows it shows, and the texts of its heading rows.
#include "core/startup.h"
#include "tests/support/fakes.h"
#include "ui/form1.h"
#include "ui/form2.h"

#include <QAbstractItemModel>
#include <QByteArray>
#include <QListView>
#include <QString>
#include <QStringList>
#include <QTest>
#include <memory>

namespace editorfixture {

using namespace Qt::StringLiterals;

inline const QString sep = u"\t\t\t"_s;
inline const QString headingRow = u"Adresse IP"_s + sep + u"Description"_s;
inline const QString underlineRow = QString(10, QChar(0x00AF)) + sep + QString(11, QChar(0x00AF));

inline QByteArray latin1(const char *text) { return QByteArray(text); }

// An editor opened on a fresh program folder, with or without a main window.
struct Fixture {
    TestEnv env;
    std::unique_ptr<Form1> form1;
    std::unique_ptr<Form2> form2;

    explicit Fixture(const QByteArray *ipsTxt = nullptr)
    {
        env.m.chemin = startup::dataFolder(env.dir.path());
        if (ipsTxt)
            env.write(u"ips.txt"_s, *ipsTxt);
    }
    Form2 &open(bool shown = true)
    {
        form2 = std::make_unique<Form2>(env.ctx, form1.get());
        if (shown) {
            form2->show();
            (void)QTest::qWaitForWindowExposed(form2.get());
        }
        return *form2;
    }
    QByteArray ipsTxt() const { return env.read(u"ips.txt"_s); }
};

inline QStringList rows(const Form2 &editor)
{
    QStringList list;
    const QAbstractItemModel *model = editor.List1->model();
    for (int r = 0; r < model->rowCount(); ++r)
        list << model->index(r, 0).data().toString();
    return list;
}

inline void select(Form2 &editor, int row)
{
    editor.List1->setCurrentIndex(editor.List1->model()->index(row, 0));
}

}
