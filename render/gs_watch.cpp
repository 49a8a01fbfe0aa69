#include "render/gs_watch.h"

// What a worker watches of global VM, which no restore of a job's undoes: every writable
// dictionary, array and string in global VM that a file can reach from systemdict (and from
// gs's procedures there, which it runs), the font directories, userdict, the error
// dictionaries, internaldict and the graphics state as the worker has set them up. A job's
// file may put a value into any of them in local mode, so each job ends with a check of them
// against a copy that the worker took at its setup, once its base fonts were loaded (GC).
//
// The walk (GN, at the worker's setup) keeps each composite once: gs hashes every composite key
// alike, so that one dictionary of them all would be searched end to end for each; they are
// kept in small dictionaries, one for each type, length and first key or element (GK), where
// a composite key is the object itself. A string is kept each time it is reached (strings as
// keys would be names).
std::vector<std::string> WatchSetup() {
  std::vector<std::string> W;
  // o -> the small dictionary for objects like o (type, length, first key or element).
  W.emplace_back(
      "/GK {//dup //length 4 //mul 1 //index //type //dup /dicttype //eq {//pop 1 //add} "
      "{/packedarraytype //eq {2 //add} //if} //ifelse //FD /GB //get //exch 2 //copy //known "
      "{//get} {8 //dict //dup 4 1 //roll //put} //ifelse //exch //dup //type /dicttype //eq "
      "{//null //exch {//pop //exch //pop //exit} //forall} {//dup //length 0 //eq {//pop "
      "//null} {0 //get} //ifelse} //ifelse //dup //type //dup /nametype //eq //exch "
      "/integertype //eq //or //not {//type} //if 2 //copy //known {//get} {4 //dict //dup 4 1 "
      "//roll //put} //ifelse} def");
  // GB o1 o2 ... -> (nothing): every composite reached is in GK's dictionaries, true
  // where a reference to it in global VM is writable; such strings are in GL. The objects
  // still to see are on the stack, above GB, and each goes by its type (GY).
  W.emplace_back(
      "/GU {//dup //FD /GB //get //eq {//exit} //if //dup //rcheck {//dup //GK //exec 1 //index "
      "2 //copy //known {//get //not 1 //index //dup //gcheck //exch //wcheck //and //and {//dup "
      "//GK //exec //exch //true //put} {//pop} //ifelse} {//dup //dup //gcheck //exch //wcheck "
      "//and //put //dup //type /dicttype //eq {{} //forall} {//aload //pop} //ifelse} "
      "//ifelse} {//pop} //ifelse} def /GY << /dicttype //GU /arraytype //GU /packedarraytype "
      "//GU /stringtype {//dup //dup //gcheck //exch //wcheck //and {//FD /GL //get //dup "
      "//length 3 -1 //roll //put} {//pop} //ifelse} >> def /GW {{//dup //type //GY //exch "
      "//.knownget {//exec} {//pop} //ifelse} //loop //pop} def");
  // The watched objects' contents in one row: each dictionary's access, length and
  // entries (a null for one no longer readable), systemdict's length and entries (a
  // null for a string no one may read: eq refuses those), each array's elements.
  // systemdict is read-only, but gs's own procedures put into it as they run for a file
  // (a DSC comment of one printer driver's replaces resourcestatus there).
  W.emplace_back(
      "/GQ {//FD /GD //get {//dup //rcheck {//dup //wcheck //exch //dup //length //exch {} "
      "//forall} {//pop //null} //ifelse} //forall //systemdict //dup //length //exch {//dup "
      "//type /stringtype //eq {//dup //rcheck {} {//pop //null} //ifelse} //if} //forall //FD "
      "/GA //get {//aload //pop} //forall} def");
  // A dictionary with the keys 0 to n-1 -> an array of its values; an array -> the same
  // reversed.
  W.emplace_back(
      "/GV {//dup //length //array //exch {2 //index 3 1 //roll //put} //forall} def "
      "/GR {//dup //length //array 0 1 2 //index //length 1 //sub {2 //index //length 1 //sub "
      "1 //index //sub 3 //index //exch //get 2 //index 3 1 //roll //put} //for //exch //pop} "
      "def");
  // The row of the watched objects' contents, reversed, as GC compares it (GE, GT long).
  W.emplace_back(
      "/GX {//FD /GE //mark //GQ //exec //counttomark //array //astore //exch //pop //GR //exec "
      "//put //FD /GT //FD /GE //get //length //put} def");
  // [c1 o1 c2 o2 ...] -> the same without the pairs whose copy cannot be put back: gs
  // keeps objects of local VM in some global ones, and global objects in some of its
  // system VM, where no file can put them, nor so a copy put them back. The errors of the
  // trials are taken out of $error again, so that no file finds them there.
  W.emplace_back(
      "/GI {//FD /GH 3 -1 //roll //put //mark 0 2 //FD /GH //get //length 1 //sub {//FD /GH "
      "//get //exch 2 //getinterval //aload //pop 2 //copy {//copy //pop} //stopped {//pop //pop "
      "//pop //pop} //if} //for //counttomark //array //astore //exch //pop} def "
      "/GJ {//FD /GH 3 -1 //roll //put //mark //$error {//pop //FD /GH //get 1 //index //known "
      "{//pop} //if} //forall //counttomark {//$error //exch //undef} //repeat //pop //FD /GH "
      "//get //$error //copy //pop} def");
  // The copies, each before its object: GCD of the dictionaries, GPA of the arrays, GPS of
  // the strings; GPD and GPB those of the dictionaries and arrays that can be put back
  // (a dictionary's without the entries of local VM).
  W.emplace_back(
      "/GP {//FD /GCD //mark //FD /GD //get {//dup //dup //length //dict //copy //exch} //forall "
      "//counttomark //array //astore //exch //pop //put //FD /GPA //mark //FD /GA //get {//dup "
      "//dup //length //array //copy //exch} //forall //counttomark //array //astore //exch "
      "//pop //put //FD /GPS //mark //FD /GS //get {//dup //dup //length //string //copy //exch} "
      "//forall //counttomark //array //astore //exch //pop //put //$error //dup //length //dict "
      "//copy //FD /GPD //mark //FD /GD //get {//dup //dup //length //dict //exch {//dup "
      "//gcheck {2 //index 3 1 //roll //put} {//pop //pop} //ifelse} //forall //exch} //forall "
      "//counttomark //array //astore //exch //pop //GI //exec //put //FD /GPB //FD /GPA //get "
      "//GI //exec //put //GJ //exec //GX //exec} def");
  // The walk from the roots; the watched objects (GD dictionaries, GA arrays, GS strings)
  // and their copies.
  W.emplace_back(
      "/GN {//FD /GB 4096 //dict //put //FD /GL 512 //dict //put //FD /GD 64 //dict //put //FD "
      "/GA 8192 //dict //put //FD /GB //get //systemdict //userdict //globaldict "
      "//GlobalFontDirectory //FontDirectory //errordict //$error //statusdict //serverdict "
      "//shareddict 1183615869 //internaldict //currentpagedevice //currentfont "
      "//currentcolorspace //currenthalftone //currenttransfer //currentcolortransfer "
      "//currentblackgeneration //currentundercolorremoval //currentcolorrendering "
      "//currentscreen //FD /GO //get //aload //pop //GW //exec //FD /GB //get {//exch //pop "
      "{//exch //pop {{//FD 1 //index //type /dicttype //eq {/GD} {/GA} "
      "//ifelse //get //dup //length 3 -1 //roll //put} {//pop} //ifelse} //forall} //forall} "
      "//forall //FD /GD //get //GV //exec //FD "
      "/GD 3 -1 //roll //put //FD /GA //get //GV "
      "//exec //FD /GA 3 -1 //roll //put //FD /GL //get //GV //exec //FD /GS 3 -1 //roll //put "
      "//FD /GB //undef //FD /GL //undef //GP //exec} def");
  // How many watched objects differ from their copies: a dictionary no longer readable,
  // of another length, or with an entry that is not eq to the copy's; an array with an
  // element that is not.
  W.emplace_back(
      "/GZ {0 0 2 //FD /GCD //get //length 1 //sub {//FD /GCD //get //exch 2 //getinterval "
      "//aload //pop //dup //rcheck {2 //copy //length //exch //length //eq {//true 3 1 //roll "
      "{//exch 2 //index //exch //.knownget {//eq} {//pop //false} //ifelse 3 -1 //roll //and "
      "//exch} //forall //pop //not {1 //add} //if} {//pop //pop 1 //add} //ifelse} {//pop "
      "//pop 1 //add} //ifelse} //for 0 2 //FD /GPA //get //length 1 //sub {//FD /GPA //get "
      "//exch 2 //getinterval //aload //pop //true 3 1 //roll 0 //exch {2 //index 2 //index "
      "//get //eq 4 -1 //roll //and 3 1 //roll 1 //add} //forall //pop //pop //not {1 //add} "
      "//if} //for} def");
  // After a job: the number of watched dictionaries and arrays changed (the row compared
  // at once, up to its first difference, and counted object by object only when it
  // differs), then every one of them
  // (a dictionary while still writable) given its copy's entries again, so that what eq
  // cannot tell apart (an integer for an equal real, a name or procedure made literal, a
  // read-only reference for a writable one) does not outlive the job either, and every
  // string its bytes. A string holds nothing but its bytes, and gs writes into some of
  // its own as it reads a file (the buffer of .pdfcvs at each DSC comment, .rfnstring at
  // each resource it looks for, the one an ICC profile's comment is read into): put back,
  // each is as the setup left it, as if restored, and is not counted.
  W.emplace_back(
      "/GC {//mark //GQ //exec //counttomark //FD /GT //get //eq {//FD /GE //get {//ne {//false "
      "//exit} //if} //forall} //if //counttomark 0 //eq {//pop 0} {//cleartomark //GZ //exec "
      "//dup 0 "
      "//eq {//pop 1} //if} //ifelse //FD /GPD //get "
      "//aload //length 2 //idiv {//dup //wcheck {//copy //pop} {//pop //pop} //ifelse} "
      "//repeat //FD /GPB //get //aload //length 2 //idiv {//copy //pop} //repeat //FD /GPS "
      "//get //aload //length 2 //idiv {//copy //pop} //repeat} def");
  return W;
}
