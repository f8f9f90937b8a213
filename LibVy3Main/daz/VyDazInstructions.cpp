/*
 * Builds the text that tells the user where an export was saved and how to apply it in Daz Studio.
 * exportInstructions picks the builder for the generation; each builder writes the morph section
 * and, when there are colour maps, adds a section that starts with mapsHead. Genesis 3 and 8 share
 * one template, while 1, 2 and 8.1 have their own. The code only joins strings and never looks at
 * the disk, so a change to the export's folders or file names has to be repeated here. contentDir
 * must end in a separator, as paths are appended to it directly.
 */
#include "daz/VyDazInstructions.hpp"

#include "core/VyException.hpp"
#include "core/VyPath.hpp"
#include "daz/VyApplyDaz.hpp"

namespace Vy {

namespace {
namespace VY_LOCAL {

// The word appears in sentences and also as a folder name from Genesis 2 on, as in "Genesis
// 2\Female\Morphs", so changing its wording would change the paths shown.
String8 instructionSexWord(bool female) { return female ? "Female" : "Male"; }
// Used only by the Genesis 1 text, whose morph folder is the same for both sexes and which
// therefore warns against the other mesh.
String8 otherSexWord(bool female) { return female ? "Male" : "Female"; }

// The group's part of the colour-map folder, with backslashes.
String8 groupDir(String8 const & group)
{
    // The default group has no folder of its own among the textures, and a group of fewer than two
    // characters has no name after its slash. "/Me/Faces" gives "Me\Faces\".
    if (group == dazDefaultGroup || group.size() < 2)
        return String8();
    return toBackslashes(String8(group.as_utf8().substr(1)) + "\\");
}

// The name appears twice, as the folder and as the start of the file names, and the callers add
// "_*". For Genesis 8 female, "C:\Lib\", group "/Me" and name "Ann", the finished line reads
// "C:\Lib\Runtime\Textures\Veyrane\Genesis8F\Me\Ann\Ann_*".
String8 mapsHead(uint32_t n, bool female, String8 const & contentDir, String8 const & name, String8 const & group)
{
    return "Your new color maps have been saved here:\n\n" + contentDir + dazTextureDir(n, female) + groupDir(group) +
           name + "\\" + name;
}

}
}

// n is the generation without a decimal point, so 8.1 is passed as 81 and gives "Genesis81F\" or
// "Genesis81M\".
String8 dazTextureDir(uint32_t n, bool female)
{
    return "Runtime\\Textures\\Veyrane\\Genesis" + std::to_string(n) + (female ? "F" : "M") + "\\";
}

// The Genesis 1 and 2 texts show this as the value to choose for 'UV Set'. Genesis 1 has two fixed
// names there; the others are put together from the version text and the sex.
String8 dazFigureName(DazGenesisVer ver, bool female)
{
    if (ver == DazGenesisVer::g1)
        return female ? "Victoria 4" : "Michael 4";
    return "G" + toStr(ver) + (female ? " Base Female" : " Base Male");
}

String8 exportInstructionsG1(bool female, String8 const & contentDir, String8 const & name, bool hasMaps,
                             String8 const & group)
{
    // The path has no sex folder, unlike those of the later generations. The text ends in a blank
    // line, so the colour section can follow directly.
    String8 t =
        "\nYour new morph has been saved here:\n\n" + contentDir + "data\\DAZ 3D\\Genesis\\Base\\Morphs\\Veyrane\\" +
        name + ".dsf" + "\n\nTo apply your exported face shape in Daz Studio:\n\n 1. Reload the Basic " +
        VY_LOCAL::instructionSexWord(female) +
        " mesh (Smart Content->Files->Figures)\n 2. Select Shaping->Editor->Genesis->Head\n 3. Your new control "
        "should appear under the group & name you gave it. Move to 1.\n 4. This control will NOT work correctly "
        "for the Genesis Basic " +
        VY_LOCAL::otherSexWord(female) + " mesh.\n\n";
    // "<name>" is printed literally for the reader to replace; only the path from mapsHead
    // contains the real name.
    if (hasMaps)
        t += VY_LOCAL::mapsHead(1, female, contentDir, name, group) +
             "_*\n\nTo apply:\n\n 1. Expand: Surfaces -> Editor -> Genesis\n 2. Ensure that 'UV Set' is set to: " +
             dazFigureName(DazGenesisVer::g1, female) +
             "\n 3. Bind surfaces to images by selecting then clicking on the image icon in\n    'Diffuse Color' and "
             "choosing 'browse':\n    Bind the following surfaces to the respective image:\n    1_* (Lip, Nostril, "
             "SkinFace) : <name>_face.jpg\n    2_* : <name>_torso.jpg\n    3_* : <name>_limbs.jpg\n    5_* : "
             "<name>_eyes.jpg";
    return t;
}

String8 exportInstructionsG2(bool female, String8 const & contentDir, String8 const & name, bool hasMaps,
                             String8 const & group)
{
    String8 const sex = VY_LOCAL::instructionSexWord(female);
    // The sex is part of both the morph folder and the editor path here, so the warning about the
    // other mesh is not needed.
    String8 t = "\nYour new morph has been saved here:\n\n" + contentDir + "data\\DAZ 3D\\Genesis 2\\" + sex +
                "\\Morphs\\Veyrane\\" + name + ".dsf" +
                "\n\nTo apply your exported face shape in Daz Studio:\n\n 1. Reload the Genesis 2 Base " + sex +
                " mesh (Smart Content->Files->Figures)\n 2. Select Shaping->Editor->Genesis 2 " + sex +
                "->Head\n 3. Your new control should appear under the group & name you gave it. Move to 1.0\n\n";
    // The 'UV Set' step is given for Genesis 1 and 2 only; in the later texts binding the surfaces
    // moves up to step 2. Arms and legs share the "limbs" image here, where later generations have
    // one for each.
    if (hasMaps)
        t += VY_LOCAL::mapsHead(2, female, contentDir, name, group) +
             "_*\n\nTo apply:\n\n 1. Expand: Surfaces -> Editor -> Genesis 2 " + sex +
             " -> Surfaces\n 2. Ensure that 'UV Set' is set to: " + dazFigureName(DazGenesisVer::g2, female) +
             "\n 3. Bind surfaces to images by selecting then clicking on the image icon in\n    'Diffuse Color' and "
             "choosing 'browse':\n    Bind the following surfaces to the respective image:\n    Face,Lips : "
             "<name>_face.jpg\n    Iris,Lacrimals,Pupils,Sclera : <name>_eyes.jpg\n    "
             "Ears,Head,Hips,Neck,Nipples,Torso : <name>_torso.jpg\n    "
             "Feet,Fingernails,Forearms,Hands,Legs,Shoulders,Toenails : <name>_limbs.jpg\n";
    return t;
}

namespace {
namespace VY_LOCAL {

// Genesis 3 and 8 share their layout; they differ in the figure word and the channel.
String8 instructions38(char const * gen, char const * basic, char const * channel, uint32_t n, bool female,
                       String8 const & contentDir, String8 const & name, bool hasMaps, String8 const & group)
{
    String8 const sex = instructionSexWord(female);
    // basic stands directly between the generation and the sex, so it must bring its own spaces: "
    // " gives "Genesis 3 Female" and " Basic " gives "Genesis 8 Basic Female". An empty string
    // would run the words together.
    String8 t = "\nYour new morph has been saved here:\n\n" + contentDir + "data\\DAZ 3D\\Genesis " + gen + "\\" + sex +
                "\\Morphs\\Veyrane\\" + name + ".dsf" +
                "\n\nTo apply your exported face shape in Daz Studio:\n\n 1. Reload the Genesis " + gen + basic + sex +
                " mesh (Smart Content->Files->Figures)\n 2. Select Shaping->Editor->Genesis " + gen + " " + sex +
                "->Head\n 3. Your new control should appear under the group & name you gave it. Move to 100%\n\n";
    if (hasMaps)
        t += mapsHead(n, female, contentDir, name, group) +
             "_*\n\nTo apply:\n\n 1. Expand: Surfaces -> Editor -> Genesis " + gen + " " + sex +
             " -> Surfaces\n 2. Bind surfaces to images by selecting, then clicking on the image icon in\n    '" +
             channel +
             "' and choosing 'browse':\n    Bind the following surfaces to the respective image:\n    "
             "Ears,EyeSocket,Face,Lips : <name>_face.jpg\n    Irises,Pupils,Sclera : <name>_eyes.jpg\n    Torso : "
             "<name>_torso.jpg\n    Arms : <name>_arms.jpg\n    Legs : <name>_legs.jpg\n";
    return t;
}

}
}

String8 exportInstructionsG3(bool female, String8 const & contentDir, String8 const & name, bool hasMaps,
                             String8 const & group)
{
    return VY_LOCAL::instructions38("3", " ", "Diffuse Color", 3, female, contentDir, name, hasMaps, group);
}

String8 exportInstructionsG8(bool female, String8 const & contentDir, String8 const & name, bool hasMaps,
                             String8 const & group)
{
    // The channel is the label the user has to look for: 'Base Color' here, 'Diffuse Color' for
    // Genesis 3.
    return VY_LOCAL::instructions38("8", " Basic ", "Base Color", 8, female, contentDir, name, hasMaps, group);
}

String8 exportInstructionsG81(bool female, String8 const & contentDir, String8 const & name, bool hasMaps,
                              String8 const & group)
{
    String8 const sex = VY_LOCAL::instructionSexWord(female);
    // Cannot use the shared template, because the morph folder lies under Genesis 8 while the text
    // says 8.1: "data\DAZ 3D\Genesis 8\Female 8_1\Morphs\Veyrane\Ann.dsf".
    String8 t = "\nYour new morph has been saved here:\n\n" + contentDir + "data\\DAZ 3D\\Genesis 8\\" + sex +
                " 8_1\\Morphs\\Veyrane\\" + name + ".dsf" +
                "\n\nTo apply your exported face shape in Daz Studio:\n\n 1. Reload the Genesis 8.1 Basic " + sex +
                " mesh (Smart Content->Files->Figures)\n 2. Select Shaping->Editor->Genesis 8.1 " + sex +
                "->Head\n 3. Your new control should appear under the group & name you gave it. Move to 100%\n\n";
    // Separate head and body images take the place of the torso image of Genesis 3 and 8. The Tear
    // step belongs to this section, so an export of the shape alone does not mention it.
    if (hasMaps)
        t += VY_LOCAL::mapsHead(81, female, contentDir, name, group) +
             "_*\n\nTo apply:\n\n 1. Expand: Surfaces -> Editor -> Genesis 8.1 " + sex +
             " -> Surfaces\n 2. Bind surfaces to images by selecting, then clicking on the image icon in\n    'Base "
             "Color' and choosing 'browse':\n    Bind the following surfaces to the respective image:\n    "
             "Ears,EyeSocket,Face,Lips : <name>_face.jpg\n    Irises,Pupils,Sclera : <name>_eyes.jpg\n    Head : "
             "<name>_head.jpg\n    Body : <name>_body.jpg\n    Arms : <name>_arms.jpg\n    Legs : <name>_legs.jpg\n 3. "
             "Select Genesis 8.1 " +
             sex +
             " Tear -> Tear, and minimize the slider values of both\n    Refraction Weight and Cutout Opacity to get "
             "rid "
             "of the white eye lining.\n";
    return t;
}

// The builders take the same arguments in the same order, so a new generation needs a builder and
// a case here.
String8 exportInstructions(DazGenesisVer ver, bool female, String8 const & contentDir, String8 const & name,
                           bool hasMaps, String8 const & group)
{
    switch (ver) {
    case DazGenesisVer::g1:
        return exportInstructionsG1(female, contentDir, name, hasMaps, group);
    case DazGenesisVer::g2:
        return exportInstructionsG2(female, contentDir, name, hasMaps, group);
    case DazGenesisVer::g3:
        return exportInstructionsG3(female, contentDir, name, hasMaps, group);
    case DazGenesisVer::g8:
        return exportInstructionsG8(female, contentDir, name, hasMaps, group);
    case DazGenesisVer::g81:
        return exportInstructionsG81(female, contentDir, name, hasMaps, group);
    default:
        break;
    }
    // Reached by a generation that has no case above. The return gives the function a value on
    // this path whatever the assertion macro expands to.
    VY_ASSERT_M(false, "no export instructions for this generation");
    return String8();
}

}
