// Helpers of the GUI tests: act on a modal dialog once it runs, find a child by name, find
// a real database file, read what the recording ODBC driver wrote.
#pragma once

#include <QApplication>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

// Runs `act` on the next modal dialog that opens (polling the event loop); the dialog's
// own exec() runs the loop. Gives up after `timeoutMs`.
void OnNextModal(std::function<void(QWidget*)> act, int timeoutMs = 5000);

// The named child of `root`, failing the test when it is missing.
template <class T>
T* Child(QWidget* root, const char* name) {
  T* child = root->findChild<T*>(QString::fromLatin1(name));
  if (!child) qFatal("no child named %s", name);
  return child;
}

inline void Click(QWidget* root, const char* name) { Child<QPushButton>(root, name)->click(); }

// The path of the real database file `name` among the fixtures ($MENDARO_FIXTURES, else the
// shared folder beside the repository). Read-only: copy it before a repair writes beside it.
QString Fixture(const char* name);

// Every statement the connections of the recording ODBC driver wrote into `folder`, in
// the order of their files.
QString Recorded(const QString& folder);
