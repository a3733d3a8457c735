<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>CaptionBar</name>
    <message>
        <source>Minimize</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restore</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Maximize</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Roll down</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Roll up</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MessageBoxes</name>
    <message>
        <source>Information</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Erreur</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Pages</name>
    <message>
        <source>&amp;Help</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PictureDecoder</name>
    <message>
        <source>The picture is too large to be shown (%1 x %2 pixels; at most %3 megapixels).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The picture is too large to be shown.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The picture&apos;s data is damaged or is not a picture of this kind.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This kind of picture cannot be read here.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the file is empty</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the data is not a picture of a known kind</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PlainCopies</name>
    <message>
        <source>it is a symbolic link now</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is not a regular file now</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is not in the plain copy&apos;s folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>another file now has its name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The password does not open %1, which %2 came from. Encrypt %2 under this password anyway, replacing %1?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The password does not open %1, which %2 may have come from. Encrypt %2 under this password anyway? %1 stays.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, which %2 came from, could not be checked against the password (%3). Encrypt %2 anyway, replacing %1?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, which %2 may have come from, could not be checked against the password (%3). Encrypt %2 anyway? %1 stays.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it cannot be told from another file of that name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The new encrypted file %1 could not replace %2: %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 replaced %2, but the folder could not be made durable: %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 was not replaced: %2. The plain copy was encrypted as %3.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SecureLauncher</name>
    <message>
        <source>BAD KEY! </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> with </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dont&apos;t forget to re-encrypt the file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dont&apos;t forget to wipe the file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The trash cannot be used.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unknown</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No program is associated with files of type &apos;%1&apos; (%2); the plain copy was wiped.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, the program for files of type &apos;%2&apos; (%3), did not start (%4); the plain copy was wiped.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No program is associated with files of type &apos;%1&apos; (%2); nothing was deciphered.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SecureViewer</name>
    <message>
        <source>FILE DELETED</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>BAD KEY! </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File contains no data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> bytes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DELETE </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> ?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 could not be moved to the trash: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SingleInstance</name>
    <message>
        <source>%1 is not a socket and is in the way: each start opens a window of its own.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>WindowFrame</name>
    <message>
        <source>Window caption</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kind of files shown</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Drive</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Folders</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Files of the folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pages</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Picture preview</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Progress</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ready</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Busy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About the program</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About the maker</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Right Click the title bar to Roll Up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Click here to connect MARLITH site</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Just a LED</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>quillock::BatchPage</name>
    <message>
        <source>Clea&amp;r</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear List</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add a File to the list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add ALL Files to the list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove a File from the list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Work list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>View &amp;Pictures</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>If Checked Preview Pictures before Encryption</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Encrypt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Decrypt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Wipe</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>quillock::DecryptionPasswordDialog</name>
    <message>
        <source> *DECRYPTION*</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password (5 to 30 characters long):</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>quillock::EncryptionPasswordDialog</name>
    <message>
        <source> *ENCRYPTION*</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password (5 to 30 characters long):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Repeat It for verification:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep original files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Strong format</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ticked: the strong format keeps the contents and the name from anyone without the password and refuses a file that was changed; only this version reads it. Unticked: the legacy format, which older versions read, hides files from a casual look only: anyone who knows a part of a file&apos;s content can read it all and find the password.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>quillock::GuiUserInterface</name>
    <message>
        <source>Finishing the wipe of %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>quillock::HelpWindow</name>
    <message>
        <source>%1 Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The help file %1 cannot be opened: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>quillock::LauncherPage</name>
    <message>
        <source>Click on an encrypted file to launch it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Put the Key off</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Time left for the key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep encrypted files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Secure Launcher</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Plain copies</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Encrypt again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Encrypt the selected plain copy again and wipe it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>W&amp;ipe</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wipe the selected plain copy</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>quillock::MainWindow</name>
    <message>
        <source>%1 dropped item(s) were not handled: the window closes.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stopped: %1 files done, %2 files not processed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>En&amp;crypt/Decrypt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Viewer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Launcher</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Plain copies left on disk when the program last ended are listed on the Launcher page: &quot;Encrypt again&quot; or &quot;Wipe&quot; them there.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wipe them now? NO quits and keeps them; Cancel goes back.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>quillock::PictureControl</name>
    <message>
        <source>The picture &quot;%1&quot; cannot be read:
%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The picture cannot be read:
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Picture</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>quillock::PictureWindow</name>
    <message>
        <source>%1  %2 v %3 *Resizable Window*</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>quillock::PlainCopies</name>
    <message>
        <source>open</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>changed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unchanged</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 was changed. Encrypt it again, replacing %2?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 was changed. Encrypt it again?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 was changed since it was restored; wiping it loses the changes. Wipe it?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>These plain copies are still on disk:
%1

The Launcher page lists them, also at the next start: &quot;Encrypt again&quot; or &quot;Wipe&quot; them there.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is a symbolic link now</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is not a regular file now</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>another file now has its name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 was not wiped: %2, so it is not the plain copy that was restored. Take it off the list? (The file stays as it is.)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 was not encrypted: %2, so it is not the plain copy that was restored. Take it off the list? (The file stays as it is.)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 was listed by an earlier version, which did not note which file it is, so it cannot be told from another file of that name. Wipe it anyway?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 was listed by an earlier version, which did not note which file it is, so it cannot be told from another file of that name. Encrypt it anyway?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 was not wiped: another file now has its name.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 was not encrypted again: the list names its format &quot;%2&quot;, which this version does not have.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 was not encrypted again: a wipe of it did not finish, so it may hold overwritten bytes. Wipe it.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>quillock::PlainCopiesPanel</name>
    <message>
        <source>Plain copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>State</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>open, changed</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>quillock::ViewerPage</name>
    <message>
        <source>Click on an encrypted picture to see it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Put the Key off</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Time left for the key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete Picture</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Put Image in a Window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Full</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Full Screen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Secure Viewer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Picture</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>quillock::WorkListModel</name>
    <message>
        <source>Name          </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>      Size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Modified      </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Full Path Name</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>quillock::WorkListPage</name>
    <message>
        <source>Include Sub-Directories ?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Browsing Directories...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not added to the work list:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
and %1 more</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not found</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot be examined: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>enciphered already</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not an enciphered file (.QLP or .QLD)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>quillock::widgets::PictureButton</name>
    <message>
        <source>Add the selected files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add all files of the folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove the selected rows</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
