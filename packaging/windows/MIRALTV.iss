; Makes MIRALTV-Setup-<build>.exe from the portable folder that
; scripts/windows-build lays out, build-win\dist, exactly as it is there
; (docs/windows.md):
;   ISCC /DAppVersion=1.0.10 /DBuildNumber=11 [/DStageDir=C:\ruta\dist]
;        [/DIconFile=C:\ruta\MIRALTV.ico] [/O<carpeta>] packaging\windows\MIRALTV.iss
; Both numbers come from the top-level CMakeLists.txt, like the executable's
; version resource, so the installer and the program never disagree.

#ifndef AppVersion
  #error Falta /DAppVersion=a.b.c (la versión de CMakeLists.txt)
#endif
#ifndef BuildNumber
  #error Falta /DBuildNumber=N (MIRAL_BUILD_NUMBER de CMakeLists.txt)
#endif
#ifndef StageDir
  #define StageDir AddBackslash(SourcePath) + "..\..\build-win\dist"
#endif
#ifndef IconFile
  #if FileExists(AddBackslash(SourcePath) + "..\..\build-win\app-icon\MIRALTV.ico")
    #define IconFile AddBackslash(SourcePath) + "..\..\build-win\app-icon\MIRALTV.ico"
  #endif
#endif
#if !FileExists(AddBackslash(StageDir) + "MIRALTV.exe")
  #error Falta la carpeta portátil (MIRALTV.exe, qt.conf, data\ y licencias\): scripts/windows-build
#endif

[Setup]
; Never change it: Windows knows an update of this program by this ID.
AppId={{AED2CADF-D2A4-4DBF-8D10-67B2C83FACAB}
AppName=Miral TV
AppVersion={#AppVersion}+{#BuildNumber}
AppVerName=Miral TV {#AppVersion}
AppPublisher=Miral TV
VersionInfoVersion={#AppVersion}.{#BuildNumber}
VersionInfoProductName=Miral TV
; Per user, without administrator rights: {autopf} is then
; %LOCALAPPDATA%\Programs, and the in-app updater can install over it silently.
PrivilegesRequired=lowest
DefaultDirName={autopf}\Miral TV
DisableProgramGroupPage=yes
ArchitecturesAllowed=x64compatible
ArchitecturesInstallIn64BitMode=x64compatible
MinVersion=10.0
OutputBaseFilename=MIRALTV-Setup-{#BuildNumber}
#ifdef IconFile
SetupIconFile={#IconFile}
#endif
UninstallDisplayIcon={app}\MIRALTV.exe
UninstallDisplayName=Miral TV
WizardStyle=modern
Compression=lzma2/max
SolidCompression=yes
; A running copy holds data\app.dll: it is closed first (always when silent).
; The [Run] entry starts it again, so Windows is not asked to as well.
CloseApplications=yes
RestartApplications=no

[Languages]
Name: "es"; MessagesFile: "compiler:Languages\Spanish.isl"

[Tasks]
Name: "desktopicon"; Description: "{cm:CreateDesktopIcon}"; GroupDescription: "{cm:AdditionalIcons}"; Flags: unchecked

[InstallDelete]
; An update brings all of data\: a plug-in an older version had and this one
; dropped must not be loaded next to the new Qt.
Type: filesandordirs; Name: "{app}\data"

[Files]
Source: "{#StageDir}\*"; DestDir: "{app}"; Flags: ignoreversion recursesubdirs createallsubdirs

[Icons]
Name: "{autoprograms}\Miral TV"; Filename: "{app}\MIRALTV.exe"
Name: "{autodesktop}\Miral TV"; Filename: "{app}\MIRALTV.exe"; Tasks: desktopicon

[Run]
; No skipifsilent: after the updater's silent install the app comes back by itself.
Filename: "{app}\MIRALTV.exe"; Description: "{cm:LaunchProgram,Miral TV}"; Flags: nowait postinstall
