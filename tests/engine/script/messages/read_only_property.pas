var
  L: TStringList;
begin
  L := TStringList.Create;
  L.Count := 3;
end.

(*expect
[Error] (5:3): Property 'COUNT' is read-only
*)
