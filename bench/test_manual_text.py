# The text of the search's test manual, in both languages: topics (a title, an introduction and
# sections under headings), sentences that mention the terms in passing, and the manual's fixed
# parts. bench/make_test_manual.py lays them out as pages.

TOPICS = [
    {
        "key": "cle-sol",
        "fr": ("Clé de sol",
               "La clé de sol fixe la note sol sur la deuxième ligne de la portée. C’est la clé "
               "des voix aiguës, du violon, de la flûte et de la main droite du piano.",
               [("Placer une clé de sol", "Sélectionnez la première mesure et choisissez "
                 "Notation › Clés › Sol. Une clé placée au milieu d’une portée s’applique jusqu’à "
                 "la clé suivante."),
                ("Clé de sol octaviée", "Le petit 8 sous la clé indique que la musique sonne une "
                 "octave plus bas qu’écrite, comme pour la guitare ou la voix de ténor.")]),
        "en": ("Treble clef",
               "The treble clef fixes the note G on the second line of the staff. It is the clef "
               "of high voices, the violin, the flute and the pianist’s right hand.",
               [("Placing a treble clef", "Select the first bar and choose Notation › Clefs › "
                 "Treble. A clef placed in the middle of a staff applies until the next clef."),
                ("Octave treble clef", "The small 8 below the clef shows that the music sounds "
                 "an octave lower than written, as for the guitar or the tenor voice.")]),
    },
    {
        "key": "cle-fa",
        "fr": ("Clé de fa",
               "La clé de fa fixe la note fa sur la quatrième ligne. Elle sert aux instruments "
               "graves : violoncelle, basson, contrebasse et main gauche du piano.",
               [("Changer de clé", "Faites glisser une autre clé depuis la palette sur la clé "
                 "existante : les notes gardent leur hauteur et changent de place sur la "
                 "portée."),
                ("Clé d’ut", "Les clés d’ut, sur la troisième ou la quatrième ligne, servent "
                 "à l’alto et parfois au trombone.")]),
        "en": ("Bass clef",
               "The bass clef fixes the note F on the fourth line. Low instruments use it: "
               "cello, bassoon, double bass and the pianist’s left hand.",
               [("Changing the clef", "Drag another clef from the palette onto the clef in "
                 "place: notes keep their pitch and move on the staff."),
                ("C clefs", "The C clefs, on the third or fourth line, are used by the viola "
                 "and sometimes by the trombone.")]),
    },
    {
        "key": "armure",
        "fr": ("Tonalité de la pièce",
               "Le choix de la tonalité se fait à la création de la partition, et se change à "
               "tout moment.",
               [("Armure", "L’armure regroupe les dièses ou les bémols placés après la clé, "
                 "au début de chaque ligne. Choisissez Notation › Armure et indiquez la "
                 "tonalité : Sorvanta écrit les altérations dans l’ordre habituel."),
                ("Changement d’armure", "Un changement d’armure au milieu de la pièce est "
                 "précédé d’une double barre ; les bécarres qui annulent l’ancienne armure "
                 "peuvent être masqués.")]),
        "en": ("The key of the piece",
               "The key is chosen when the score is created, and can be changed at any time.",
               [("Key signature", "The key signature gathers the sharps or flats written after "
                 "the clef at the start of every line. Choose Notation › Key Signature and give "
                 "the key: Sorvanta writes the sharps or flats in the usual order."),
                ("Changing the key signature", "A change of key signature in the middle of the "
                 "piece follows a double barline; the naturals that cancel the old one can be "
                 "hidden.")]),
    },
    {
        "key": "nuances",
        "fr": ("Intensité et expression",
               "Une partition dit aussi avec quelle force jouer chaque passage.",
               [("Nuances", "Les nuances, de pianissimo à fortissimo, s’écrivent sous la portée "
                 "en lettres italiques grasses : pp, p, mp, mf, f, ff. Choisissez une nuance dans "
                 "la palette Expression puis cliquez sous la note."),
                ("Nuances et lecture", "À la lecture, chaque nuance change le volume des notes "
                 "qui la suivent jusqu’à la prochaine.")]),
        "en": ("Loudness and expression",
               "A score also says how loud each passage is played.",
               [("Dynamics", "Dynamics, from pianissimo to fortissimo, are written below the "
                 "staff in bold italic letters: pp, p, mp, mf, f, ff. Pick a dynamic from the "
                 "Expression palette, then click below the note."),
                ("Dynamics in playback", "In playback each dynamic changes the loudness of the "
                 "notes that follow it until the next one.")]),
    },
    {
        "key": "point-orgue",
        "fr": ("Point d’orgue",
               "Le point d’orgue, un point sous un arc, suspend la mesure : la note ou le "
               "silence dure aussi longtemps que le chef ou l’interprète le souhaite.",
               [("Ajouter un point d’orgue", "Sélectionnez la note et appuyez sur Maj+F, ou "
                 "choisissez le signe dans la palette Articulations. Sur un silence, le point "
                 "d’orgue se place au-dessus de la portée."),
                ("Durée à la lecture", "À la lecture, Sorvanta allonge la note de moitié ; vous "
                 "pouvez changer cette durée dans les propriétés du signe.")]),
        "en": ("Fermata",
               "A fermata, a dot under an arc, suspends the beat: the note or rest lasts as long "
               "as the conductor or the player wishes.",
               [("Adding a fermata", "Select the note and press Shift+F, or pick the sign from "
                 "the Articulations palette. Over a rest the fermata is placed above the staff."),
                ("Length in playback", "In playback Sorvanta holds the note half as long again; "
                 "you can change that length in the sign’s properties.")]),
    },
    {
        "key": "triolet",
        "fr": ("Triolets et nolets",
               "Un triolet loge trois notes dans le temps de deux. Les autres nolets, comme le "
               "quintolet ou le sextolet, suivent la même règle.",
               [("Écrire un triolet", "Choisissez la durée, puis appuyez sur Ctrl+3 et saisissez "
                 "les trois notes : Sorvanta dessine le crochet et le chiffre 3."),
                ("Triolet dans une mesure pleine", "Si la mesure est pleine, le triolet remplace "
                 "les notes sélectionnées plutôt que de les décaler.")]),
        "en": ("Triplets and tuplets",
               "A triplet fits three notes into the time of two. Other tuplets, such as the "
               "quintuplet or the sextuplet, follow the same rule.",
               [("Writing a triplet", "Choose the duration, press Ctrl+3 and enter the three "
                 "notes: Sorvanta draws the bracket and the figure 3."),
                ("A triplet in a full bar", "When the bar is full, the triplet replaces the "
                 "selected notes instead of moving them on.")]),
    },
    {
        "key": "liaisons",
        "fr": ("Liaisons de prolongation et de phrasé",
               "Une liaison de prolongation relie deux notes de même hauteur, qui sonnent comme "
               "une seule. Une liaison de phrasé, plus longue, relie des notes différentes à "
               "jouer sans détacher.",
               [("Ajouter une liaison", "Sélectionnez la première note et appuyez sur L pour "
                 "une liaison de prolongation, ou sur S pour une liaison de phrasé."),
                ("Forme de la courbe", "Faites glisser les poignées de la courbe pour l’écarter "
                 "des notes ou des paroles.")]),
        "en": ("Ties and slurs",
               "A tie joins two notes of the same pitch, which sound as one. A slur, longer, "
               "joins different notes to be played smoothly.",
               [("Adding a tie or a slur", "Select the first note and press T for a tie, or S "
                 "for a slur."),
                ("Shaping the curve", "Drag the curve’s handles to move it away from the notes "
                 "or the lyrics.")]),
    },
    {
        "key": "alterations",
        "fr": ("Altérations",
               "Les altérations, dièse, bémol et bécarre, haussent ou baissent une note d’un "
               "demi-ton. Elles valent jusqu’à la fin de la mesure.",
               [("Saisir une altération", "Appuyez sur la flèche vers le haut pour un dièse et "
                 "vers le bas pour un bémol ; Sorvanta choisit l’écriture selon l’armure."),
                ("Altérations de précaution", "Une altération de précaution, entre parenthèses, "
                 "rappelle la hauteur après une barre de mesure.")]),
        "en": ("Accidentals",
               "Accidentals, the sharp, the flat and the natural, raise or lower a note by a "
               "semitone. They hold until the end of the bar.",
               [("Entering an accidental", "Press the up arrow for a sharp and the down arrow "
                 "for a flat; Sorvanta chooses the spelling from the key signature."),
                ("Courtesy accidentals", "A courtesy accidental, in brackets, recalls the pitch "
                 "after a barline.")]),
    },
    {
        "key": "chiffrage",
        "fr": ("Chiffrage de la mesure",
               "Le chiffrage indique le nombre de temps de chaque mesure et la valeur du temps : "
               "4/4, 3/4, 6/8.",
               [("Choisir un chiffrage", "Choisissez Notation › Chiffrage, ou tapez 3/4 dans "
                 "la boîte de saisie rapide. Les mesures suivantes sont regroupées à nouveau."),
                ("Mesures composées", "En 6/8 ou 12/8, le temps est une noire pointée et les "
                 "croches se groupent par trois.")]),
        "en": ("Time signature",
               "The time signature gives the number of beats in each bar and the value of the "
               "beat: 4/4, 3/4, 6/8.",
               [("Choosing a time signature", "Choose Notation › Time Signature, or type 3/4 in "
                 "the quick entry box. The following bars are regrouped."),
                ("Compound time", "In 6/8 or 12/8 the beat is a dotted crotchet and quavers "
                 "are beamed in threes.")]),
    },
    {
        "key": "barres",
        "fr": ("Barres de mesure",
               "Les barres de mesure séparent les mesures. Sorvanta les place seul d’après le "
               "chiffrage.",
               [("Double barre et barre finale", "Choisissez Notation › Barre pour une double "
                 "barre à la fin d’une section, ou une barre finale à la fin de la pièce."),
                ("Barre en pointillé", "Une barre en pointillé partage une longue mesure sans "
                 "changer le chiffrage.")]),
        "en": ("Barlines",
               "Barlines separate the bars. Sorvanta places them by itself from the time "
               "signature.",
               [("Double and final barlines", "Choose Notation › Barline for a double barline "
                 "at the end of a section, or a final barline at the end of the piece."),
                ("Dashed barlines", "A dashed barline divides a long bar without changing the "
                 "time signature.")]),
    },
    {
        "key": "silences",
        "fr": ("Silences",
               "Chaque durée a son silence : pause, demi-pause, soupir, demi-soupir. Une mesure "
               "vide reçoit une pause centrée.",
               [("Saisir un silence", "Choisissez la durée puis appuyez sur 0 : un silence "
                 "remplace la note suivante."),
                ("Pauses de plusieurs mesures", "Dans les parties séparées, les mesures vides "
                 "qui se suivent forment une pause multiple, avec le nombre de mesures "
                 "au-dessus.")]),
        "en": ("Rests",
               "Each duration has its rest: semibreve, minim, crotchet and quaver rests. An "
               "empty bar gets a centred whole-bar rest.",
               [("Entering a rest", "Choose the duration and press 0: a rest takes the place of "
                 "the next note."),
                ("Multibar rests", "In parts, empty bars in a row make one multibar rest, with "
                 "the number of bars above it.")]),
    },
    {
        "key": "tempo",
        "fr": ("Tempo et métronome",
               "L’indication de tempo, comme Allegro ou Andante, se place au-dessus de la "
               "première portée. L’indication métronomique donne le nombre de temps par minute.",
               [("Ajouter une indication de tempo", "Choisissez Texte › Tempo et tapez le mot "
                 "ou la valeur : noire = 96."),
                ("Tempo de lecture", "La lecture suit le tempo écrit ; le curseur de la barre "
                 "de lecture l’accélère ou le ralentit sans changer la partition.")]),
        "en": ("Tempo and metronome marks",
               "A tempo mark, such as Allegro or Andante, is placed above the top staff. A "
               "metronome mark gives the number of beats a minute.",
               [("Adding a tempo mark", "Choose Text › Tempo and type the word or the value: "
                 "crotchet = 96."),
                ("Playback tempo", "Playback follows the written tempo; the slider of the "
                 "playback bar makes it faster or slower without changing the score.")]),
    },
    {
        "key": "reprises",
        "fr": ("Reprises et fins alternatives",
               "Les barres de reprise font rejouer un passage. Les fins alternatives, ou "
               "cases, donnent une fin différente à chaque passage.",
               [("Écrire une reprise", "Sélectionnez les mesures et choisissez Notation › "
                 "Reprise : Sorvanta place les deux barres à points."),
                ("Da capo et dal segno", "D.C., D.S., le segno et la coda s’ajoutent depuis la "
                 "palette Reprises ; la lecture les suit.")]),
        "en": ("Repeats and endings",
               "Repeat barlines make a passage play again. First and second endings give each "
               "pass a different close.",
               [("Writing a repeat", "Select the bars and choose Notation › Repeat: Sorvanta "
                 "places both dotted barlines."),
                ("Da capo and dal segno", "D.C., D.S., the segno and the coda are added from the "
                 "Repeats palette; playback follows them.")]),
    },
    {
        "key": "paroles",
        "fr": ("Paroles",
               "Les paroles s’écrivent sous les notes, une syllabe par note. Le trait d’union "
               "sépare les syllabes d’un mot ; le trait de prolongation suit une syllabe tenue.",
               [("Saisir les paroles", "Sélectionnez la première note, appuyez sur Ctrl+L et "
                 "tapez : Espace passe à la note suivante, le tiret coupe le mot."),
                ("Plusieurs couplets", "Chaque couplet a sa ligne ; appuyez sur Entrée pour "
                 "passer au couplet suivant.")]),
        "en": ("Lyrics",
               "Lyrics are written below the notes, one syllable to a note. A hyphen separates "
               "the syllables of a word; an extender line follows a held syllable.",
               [("Entering lyrics", "Select the first note, press Ctrl+L and type: Space moves "
                 "to the next note, the hyphen splits the word."),
                ("Several verses", "Each verse has its own line; press Enter to go to the next "
                 "verse.")]),
    },
    {
        "key": "accords",
        "fr": ("Grilles et symboles d’accords",
               "Les symboles d’accords, comme Do7 ou Lam, se placent au-dessus de la portée. Les "
               "grilles de guitare montrent les doigts sur le manche.",
               [("Saisir un accord", "Sélectionnez la note, appuyez sur Ctrl+K et tapez le "
                 "symbole ; Tab passe au temps suivant."),
                ("Notation anglo-saxonne", "Dans les préférences, choisissez d’écrire les accords "
                 "avec des lettres, C7 ou Am, plutôt qu’avec les noms des notes.")]),
        "en": ("Chord symbols and diagrams",
               "Chord symbols, such as C7 or Am, are placed above the staff. Guitar chord "
               "diagrams show the fingers on the fretboard.",
               [("Entering a chord symbol", "Select the note, press Ctrl+K and type the symbol; "
                 "Tab moves to the next beat."),
                ("Note names", "In the preferences, choose to write chords with note names, Do7 "
                 "or Lam, instead of letters.")]),
    },
    {
        "key": "transposition",
        "fr": ("Transposition",
               "Transposer, c’est déplacer toute la musique d’un intervalle, pour un chanteur "
               "ou un instrument transpositeur.",
               [("Transposer une sélection", "Choisissez Notes › Transposer, indiquez "
                 "l’intervalle ou la tonalité d’arrivée : l’armure suit."),
                ("Instruments transpositeurs", "La clarinette en si bémol ou le cor en fa "
                 "s’écrivent dans une autre tonalité que celle qu’ils font entendre ; le bouton "
                 "Hauteur réelle montre les sons réels.")]),
        "en": ("Transposing",
               "To transpose is to move all the music by an interval, for a singer or a "
               "transposing instrument.",
               [("Transposing a selection", "Choose Notes › Transpose and give the interval or "
                 "the new key: the key signature follows."),
                ("Transposing instruments", "The B flat clarinet or the horn in F are written in "
                 "another key than the one they sound; the Concert Pitch button shows the "
                 "sounding notes.")]),
    },
    {
        "key": "ornements",
        "fr": ("Ornements",
               "Les ornements embellissent une note sans changer le rythme écrit.",
               [("Trille", "Le trille alterne rapidement la note et sa voisine supérieure. "
                 "Choisissez tr dans la palette Ornements ; une ligne ondulée prolonge le trille "
                 "sur plusieurs notes."),
                ("Mordant et grupetto", "Le mordant et le grupetto se placent au-dessus de la "
                 "note ; la lecture les joue au tempo."),
                ("Appoggiatures", "Les petites notes se saisissent avec la touche / avant la "
                 "note principale.")]),
        "en": ("Ornaments",
               "Ornaments decorate a note without changing the written rhythm.",
               [("Trill", "A trill alternates quickly between the note and the one above. Pick "
                 "tr from the Ornaments palette; a wavy line extends the trill over several "
                 "notes."),
                ("Mordent and turn", "The mordent and the turn are placed above the note; "
                 "playback plays them in tempo."),
                ("Grace notes", "Grace notes are entered with the / key before the main "
                 "note.")]),
    },
    {
        "key": "articulations",
        "fr": ("Articulations",
               "Les articulations disent comment attaquer une note : staccato, accent, tenuto, "
               "marcato.",
               [("Staccato", "Le point au-dessus ou au-dessous de la tête raccourcit la note. "
                 "Appuyez sur la touche point-virgule pour l’ajouter à la sélection."),
                ("Accent", "L’accent, un petit chevron, fait ressortir la note. La lecture la "
                 "joue plus fort.")]),
        "en": ("Articulations",
               "Articulations say how a note is attacked: staccato, accent, tenuto, marcato.",
               [("Staccato", "The dot above or below the note head makes the note shorter. "
                 "Press the semicolon key to add it to the selection."),
                ("Accent", "The accent, a small wedge, makes the note stand out. Playback plays "
                 "it louder.")]),
    },
    {
        "key": "portees",
        "fr": ("Portées et systèmes",
               "Une portée a cinq lignes ; plusieurs portées jouées ensemble forment un système, "
               "relié par une accolade.",
               [("Ajouter un instrument", "Choisissez Partition › Instruments et ajoutez une "
                 "portée ; l’ordre de l’orchestre est proposé."),
                ("Masquer les portées vides", "Dans une grande partition, les portées vides "
                 "d’un système peuvent être masquées pour gagner de la place.")]),
        "en": ("Staves and systems",
               "A staff has five lines; several staves played together make a system, joined "
               "by a brace.",
               [("Adding an instrument", "Choose Score › Instruments and add a staff; the "
                 "orchestral order is proposed."),
                ("Hiding empty staves", "In a full score, empty staves of a system can be "
                 "hidden to save space.")]),
    },
    {
        "key": "mise-en-page",
        "fr": ("Mise en page",
               "Sorvanta répartit les mesures sur les lignes et les pages ; vous pouvez imposer "
               "un saut de ligne ou de page.",
               [("Taille de la portée", "Dans Partition › Mise en page, la taille de la portée "
                 "change le nombre de mesures par ligne."),
                ("Marges", "Les marges et le format du papier se règlent dans la même boîte de "
                 "dialogue.")]),
        "en": ("Page layout",
               "Sorvanta spreads the bars over lines and pages; you can force a line or a page "
               "break.",
               [("Staff size", "In Score › Page Layout the staff size changes the number of bars "
                 "on a line."),
                ("Margins", "Margins and paper size are set in the same dialog box.")]),
    },
    {
        "key": "impression",
        "fr": ("Imprimer la partition",
               "Imprimez la partition entière, une partie séparée ou quelques pages.",
               [("Imprimer les parties", "Choisissez Fichier › Imprimer les parties pour "
                 "imprimer la partie de chaque musicien."),
                ("Exporter en PDF", "Le format PDF garde exactement la mise en page, pour "
                 "l’envoyer à un imprimeur.")]),
        "en": ("Printing the score",
               "Print the whole score, a single part or a few pages.",
               [("Printing parts", "Choose File › Print Parts to print each player’s part."),
                ("Exporting to PDF", "PDF keeps the layout exactly, to send it to a "
                 "printer.")]),
    },
    {
        "key": "lecture",
        "fr": ("Lecture et sons MIDI",
               "Appuyez sur Espace pour écouter la partition depuis la sélection. Sorvanta joue "
               "chaque instrument avec son propre son.",
               [("Table de mixage", "La table de mixage règle le volume et le panoramique de "
                 "chaque portée."),
                ("Sortie MIDI", "Choisissez un appareil MIDI externe dans les préférences pour "
                 "jouer sur un clavier ou un synthétiseur.")]),
        "en": ("Playback and MIDI sounds",
               "Press Space to hear the score from the selection. Sorvanta plays each "
               "instrument with its own sound.",
               [("Mixer", "The mixer sets the volume and the pan of each staff."),
                ("MIDI output", "Choose an external MIDI device in the preferences to play on "
                 "a keyboard or a synthesizer.")]),
    },
    {
        "key": "saisie",
        "fr": ("Saisie des notes au clavier",
               "La saisie au clavier est la plus rapide : une touche pour la durée, une lettre "
               "pour la hauteur.",
               [("Noms des notes", "Les touches A à G donnent la, si, do, ré, mi, fa et sol ; "
                 "Sorvanta choisit l’octave la plus proche."),
                ("Accords", "Maintenez Maj et tapez une lettre pour ajouter une note à "
                 "l’accord.")]),
        "en": ("Note input with the keyboard",
               "Keyboard input is the quickest: one key for the duration, one letter for the "
               "pitch.",
               [("Note names", "The keys A to G give the notes; Sorvanta picks the nearest "
                 "octave."),
                ("Chords", "Hold Shift and type a letter to add a note to the chord.")]),
    },
    {
        "key": "musicxml",
        "fr": ("Importer un fichier MusicXML",
               "Le format MusicXML échange des partitions avec d’autres logiciels de musique.",
               [("Ouvrir un fichier", "Choisissez Fichier › Ouvrir et le fichier .musicxml ou "
                 ".mxl : Sorvanta garde les notes, les paroles et la mise en page."),
                ("Ce qui se perd", "Certains réglages propres à l’autre logiciel, comme les sons "
                 "de lecture, ne passent pas.")]),
        "en": ("Importing a MusicXML file",
               "MusicXML exchanges scores with other music programs.",
               [("Opening a file", "Choose File › Open and the .musicxml or .mxl file: Sorvanta "
                 "keeps the notes, the lyrics and the layout."),
                ("What is lost", "Some settings of the other program, such as its playback "
                 "sounds, do not come across.")]),
    },
    {
        "key": "soufflets",
        "fr": ("Crescendo et soufflets",
               "Le soufflet, deux lignes qui s’écartent ou se rejoignent, marque un crescendo "
               "ou un decrescendo.",
               [("Tracer un soufflet", "Sélectionnez les notes et appuyez sur < pour un "
                 "crescendo ou sur > pour un decrescendo."),
                ("Cresc. en toutes lettres", "Le mot cresc. suivi de tirets remplace le "
                 "soufflet sur un long passage.")]),
        "en": ("Crescendo and hairpins",
               "A hairpin, two lines that open or close, marks a crescendo or a diminuendo.",
               [("Drawing a hairpin", "Select the notes and press < for a crescendo or > for a "
                 "diminuendo."),
                ("Cresc. in words", "The word cresc. followed by dashes replaces the hairpin over "
                 "a long passage.")]),
    },
    {
        "key": "tablature",
        "fr": ("Tablature",
               "La tablature écrit la musique pour guitare ou basse en numéros de case sur les "
               "cordes.",
               [("Portée de tablature", "Ajoutez une guitare et choisissez Tablature comme type "
                 "de portée ; la portée normale et la tablature peuvent se suivre."),
                ("Accordage", "Un accordage différent, comme ré-la-ré-sol-la-ré, se règle dans "
                 "les propriétés de la portée.")]),
        "en": ("Tablature",
               "Tablature writes guitar or bass music as fret numbers on the strings.",
               [("Tablature staff", "Add a guitar and choose Tablature as the staff type; the "
                 "normal staff and the tablature can run together."),
                ("Tuning", "Another tuning, such as DADGAD, is set in the staff's "
                 "properties.")]),
    },
]

# Sentences that mention the terms in passing, the text of the worked examples.
PASSING = {
    "fr": [
        "Placez le curseur sur le sol de la deuxième mesure et écoutez le passage.",
        "La clé de la réussite est de vérifier chaque page avant de l’imprimer.",
        "Ajoutez un point après la noire si la mélodie le demande.",
        "Le thème commence sur un sol, monte jusqu’au ré, puis redescend vers le sol grave.",
        "Le joueur d’orgue de la paroisse a fourni les premières mesures de ce choral.",
        "Copiez la mesure avec Ctrl+C puis collez-la trois fois.",
        "Vérifiez que les nuances de la flûte et du hautbois restent cohérentes.",
        "Ce passage en triolets demande un tempo modéré pour rester lisible.",
        "Une liaison relie le fa de la basse à celui de la mesure suivante.",
        "Le silence qui suit le point culminant laisse respirer l’auditoire.",
        "La reprise ramène le refrain avant la coda.",
        "Tapez les paroles du premier couplet sous la voix de soprano.",
        "Les accords de la main gauche tiennent sur deux temps.",
        "Si la tessiture est trop haute, transposez le chant d’une tierce.",
        "Un trille sur la dernière note annonce la cadence.",
        "Jouez les croches staccato et les blanches tenues.",
        "La portée du piano garde sa clé de fa pour la main gauche.",
        "Réduisez la taille des portées pour tenir la pièce sur deux pages.",
        "Imprimez une épreuve et relisez les altérations.",
        "La lecture montre la mesure jouée en surbrillance.",
        "Le sol dièse de la mesure douze est une altération de passage.",
        "Le point de départ de cet exemple est une mélodie de huit mesures.",
        "L’armure change au milieu, ce qui demande une double barre.",
        "Ouvrez le fichier joint et comparez avec votre version.",
        "Chaque mesure contient quatre noires dans ce chiffrage.",
        "Les barres de la main droite et de la main gauche s’alignent.",
        "Choisissez un son d’orgue dans la table de mixage pour l’accompagnement.",
        "Le sol et le do de la basse forment une quinte à vide.",
        "Notez le point d’arrivée de chaque phrase avant de saisir les nuances.",
        "La tonalité de sol majeur n’a qu’un dièse.",
        "Un crescendo mène au forte de la mesure seize.",
        "La guitare lit sa partie en tablature et en notation.",
        "Chaque couplet reprend la même mélodie avec d’autres paroles.",
        "Le métronome aide à garder le tempo pendant la saisie en temps réel.",
        "Sélectionnez la clé au début et vérifiez qu’elle convient à l’instrument.",
    ],
    "en": [
        "Place the cursor on the G in the second bar and listen to the passage.",
        "The key to success is to check each page before printing it.",
        "Add a dot after the crotchet if the melody needs it.",
        "The theme starts on a G, rises to the D, then falls back to the low G.",
        "The parish organist supplied the first bars of this chorale.",
        "Copy the bar with Ctrl+C and paste it three times.",
        "Check that the flute’s and the oboe’s dynamics stay consistent.",
        "This passage in triplets needs a moderate tempo to stay readable.",
        "A tie joins the bass F to the one in the next bar.",
        "The rest after the climax lets the audience breathe.",
        "The repeat brings back the chorus before the coda.",
        "Type the lyrics of the first verse below the soprano part.",
        "The left hand’s chords last two beats.",
        "If the range is too high, transpose the tune by a third.",
        "A trill on the last note announces the cadence.",
        "Play the quavers staccato and hold the minims.",
        "The piano’s lower staff keeps its bass clef for the left hand.",
        "Make the staves smaller to fit the piece on two pages.",
        "Print a proof and read the accidentals again.",
        "Playback highlights the bar being played.",
        "The G sharp in bar twelve is a passing accidental.",
        "The starting point of this example is an eight-bar melody.",
        "The key changes halfway, which calls for a double barline.",
        "Open the attached file and compare it with your version.",
        "Each bar holds four crotchets in this time.",
        "The right hand’s and the left hand’s barlines line up.",
        "Pick an organ sound in the mixer for the accompaniment.",
        "The G and the C in the bass make an open fifth.",
        "Note where each phrase arrives before entering the dynamics.",
        "G major has only one sharp in its key.",
        "A crescendo leads to the forte in bar sixteen.",
        "The guitar reads its part in tablature and in standard notation.",
        "Each verse repeats the same melody with other lyrics.",
        "The metronome helps to keep the tempo during real-time input.",
        "Select the clef at the start and check that it suits the instrument.",
    ],
}

# What the worked examples are about.
PIECES = {
    "fr": ["un choral à quatre voix", "une valse pour piano", "un quatuor à cordes",
           "une chanson avec guitare", "une marche pour harmonie", "un menuet",
           "un duo de flûtes", "une berceuse", "un canon à trois voix", "une gigue",
           "un prélude pour orgue", "un air d’opéra"],
    "en": ["a four-part chorale", "a piano waltz", "a string quartet", "a song with guitar",
           "a wind band march", "a minuet", "a flute duet", "a lullaby", "a three-part round",
           "a jig", "an organ prelude", "an opera aria"],
}

EXAMPLE_HEADINGS = {
    "fr": ["Avant de commencer", "Étapes", "Pour aller plus loin", "Vérifier le résultat"],
    "en": ["Before you start", "Steps", "Going further", "Checking the result"],
}

FIXED = {
    "fr": {
        "lang": "fr", "folder": "DataFR/Aide", "prefix": "FR", "glossary": "glossaire.htm",
        "site": "Aide de Sorvanta 3.4",
        "contents": [("Débutants", "Les rubriques pour bien commencer."),
                     ("Avancés", "Les rubriques pour aller plus loin."),
                     ("Toutes les rubriques", "Toutes les pages de l’aide, dans l’ordre.")],
        "index": "Index", "glossary_title": "Glossaire",
        "example": "Exemple {n} : {piece}",
        "menu": ["Accueil", "Saisie des notes", "Clés et armures", "Nuances et articulations",
                 "Rythmes et nolets", "Reprises", "Paroles et accords", "Mise en page",
                 "Impression", "Lecture", "Index", "Glossaire"],
        "footer": "Sorvanta 3.4 – © MORVELA. Cette aide est aussi en ligne.",
        "previous": "Précédent", "next": "Suivant",
        "probe": "Cette page indique que l’aide est installée.",
    },
    "en": {
        "lang": "en", "folder": "DataEN/Help", "prefix": "EN", "glossary": "glossary.htm",
        "site": "Sorvanta 3.4 Help",
        "contents": [("Beginners", "The topics to start with."),
                     ("Advanced", "The topics to go further."),
                     ("All topics", "Every page of the help, in order.")],
        "index": "Index", "glossary_title": "Glossary",
        "example": "Example {n}: {piece}",
        "menu": ["Home", "Entering notes", "Clefs and keys", "Dynamics and articulations",
                 "Rhythms and tuplets", "Repeats", "Lyrics and chords", "Page layout",
                 "Printing", "Playback", "Index", "Glossary"],
        "footer": "Sorvanta 3.4 – © MORVELA. This help is also online.",
        "previous": "Previous", "next": "Next",
        "probe": "This page tells that the help is installed.",
    },
}
