// Helpers of the GUI tests: act on a modal dialog once it runs, find a child by name.
#pragma once

#include <QApplication>
#include <QPushButton>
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
