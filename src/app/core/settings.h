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

    [[nodiscard]] static Settings builtIn();
    // builtIn() with MIRALTV_PANEL from the environment applied.
    [[nodiscard]] static Settings fromEnvironment();
    // Strips trailing slashes; "" stays "".
    [[nodiscard]] static QString cleanBase(QString base);
};
