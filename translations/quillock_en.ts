<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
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
    <name>quillock::TFPass</name>
    <message>
        <source>Enciphers with a modern, authenticated format (files made earlier open either way)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Strong format</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>quillock::TFmainQLK</name>
    <message>
        <source>Stopped: %1 files done, %2 files not processed.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>quillock::TPMultiMedia</name>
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
