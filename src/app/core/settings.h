#pragma once
// Built-in settings of the application: chosen at build time, some of them
// overridable at run time so a demo or a test can point the app elsewhere.
#include <QString>

struct Settings {
    QString panelBase;    // brand panel, no trailing slash
    QString whatsAppBase; // click-to-chat base; the phone digits follow it
    QString trailerBase;  // watch URL of the trailer site; the video id follows it
    QString supportPhone; // digits only
    QString kidsPin;      // fallback PIN when the panel names none
    // Name of the entry in the password store. The demo sets its own, so that
    // it never writes over a real sign-in kept by the same desktop.
    QString secretService = QStringLiteral("Miral TV");

    [[nodiscard]] static Settings builtIn();
    // builtIn() with MIRALTV_PANEL and MIRALTV_SECRET_SERVICE from the environment applied.
    [[nodiscard]] static Settings fromEnvironment();
    // Strips trailing slashes; "" stays "".
    [[nodiscard]] static QString cleanBase(QString base);
};
